// The install runner: it carries the installation from the finished
// download to the finished setup program.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/setup_run.h"
#include "pages/progress_view.h"
#include "platform/mutex.h"
#include "platform/task_thread.h"

class IDownloader;
class ILoggerServer;

// The install runner: a periodic 50 ms tick that polls the downloader,
// starts the setup program once the download is ready, polls the setup
// program until it ends and tells the host window by posted messages
// (MSG_PROGRESS_TICK, MSG_DOWNLOAD_FAILED, MSG_SETUP_FAILED). The progress
// page owns one and reacts to its messages; the tick never touches a
// window.
//
// Windows allows a multimedia-timer callback only PostMessage and the timer
// functions, so the tick only polls: the downloader checks its file on a
// thread of its own, and the setup program is created on the starter
// thread. The tick never ends its own timer either (a synchronous kill from
// the callback's thread would wait for itself): a tick that ends the run
// marks the timer stopped, later ticks return at once, and the UI thread
// kills it in StopInstallRunner. The UI thread reads the progress from a
// snapshot, never waiting for a tick.
class CInstallRunner final : public IProgressRunner {
public:
    // workFolder (only administrators can write it, with a trailing
    // backslash) takes the download when there is no cache folder and the
    // copy of the verified setup program that runs; without one no setup
    // program starts. The runner's and the download's events go to logger.
    CInstallRunner(HWND host, ILoggerServer* logger, const std::wstring& workFolder = std::wstring());
    // Stops the tick and releases the downloader (waiting for its workers);
    // a setup program already started goes on by itself.
    ~CInstallRunner() override;

    CInstallRunner(const CInstallRunner&) = delete;
    CInstallRunner& operator=(const CInstallRunner&) = delete;

    // The user-experience programme flag (true unless the user declined).
    void SetJoinPlan(bool joinPlan);

    // Stops a running tick, keeps the folder, creates the downloader on
    // first use and starts it, then starts the tick. False when the
    // download could not be started (the caller reports the failure).
    bool StartDownloadAndInstall(const std::wstring& installPath);
    // Ends the tick and gives up the setup run. UI thread only (never
    // from inside the tick).
    void StopInstallRunner();

    // The percentage the progress refresh shows now; never waits for a tick.
    int CurrentPercent();
    // True once after the setup program ended with 0; clears the flag.
    bool TakeSetupFinished();
    // The setup program is being started or runs.
    bool SetupRunning();
    // The downloader's state as the last tick polled it (0 before).
    int LastDownloadState();

    // For the manual fallbacks after repeated failures.
    std::string DownloadUrl();
    std::wstring SetupPath() override;

    // The progress page's view of the runner.
    bool Start(const std::wstring& installPath, bool joinPlan) override {
        SetJoinPlan(joinPlan);
        return StartDownloadAndInstall(installPath);
    }
    void Stop() override { StopInstallRunner(); }
    bool TakeFinished() override { return TakeSetupFinished(); }
    int Percent() override { return CurrentPercent(); }
    std::string DownloadAddress() override { return DownloadUrl(); }

private:
    // What the UI thread reads; changed by the tick in short steps under
    // snapshotLock_, which is never held across a call.
    struct Snapshot {
        int downloadState = 0;
        bool setupStarted = false;
        bool setupStarting = false;  // the starter thread is creating the process
        bool hasSetupProcess = false;
        bool setupFinished = false;
        DWORD setupStartMs = 0;
    };

    static void CALLBACK OnTimer(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void Tick();
    void PollDownload();
    void PollSetup();
    void PollStarter();
    void FailSetup(const std::string& errorStatus);
    // The tick's way of stopping: no more work from this timer.
    void MarkStopped();
    void Post(UINT message);
    Snapshot Read();
    template <typename Change>
    void Update(Change change) {
        std::lock_guard<std::mutex> hold(snapshotLock_);
        change(snapshot_);
    }

    const HWND host_;
    ILoggerServer* const logger_;
    const std::wstring workFolder_;
    CXMutex lock_;  // the tick's state below; the tick holds it throughout
    std::wstring installPath_;
    IDownloader* downloader_ = nullptr;  // set and released on the UI thread
    std::unique_ptr<CSetupRun> setupRun_;
    // Creates the setup process; what it made is taken by a later tick.
    std::unique_ptr<CTaskThread> starter_;
    std::unique_ptr<CSetupRun> started_;  // written by the starter only
    std::unique_ptr<CSetupImage> image_;  // likewise: the copy that runs
    HANDLE imageSource_ = nullptr;        // the verified file it was copied from
    DWORD startedMs_ = 0;                 // likewise
    UINT timer_ = 0;
    std::atomic<bool> stopped_{true};  // the running timer has nothing more to do
    bool joinPlan_ = true;
    std::mutex snapshotLock_;
    Snapshot snapshot_;
};
