// The install runner: it carries the installation from the finished
// download to the finished setup program.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/setup_run.h"
#include "pages/progress_view.h"
#include "platform/mutex.h"

class IDownloader;

// The install runner: a periodic 50 ms tick that polls the downloader,
// starts the setup program once the download is ready, polls the setup
// program until it ends and tells the host window by posted messages
// (MSG_PROGRESS_TICK, MSG_DOWNLOAD_FAILED, MSG_SETUP_FAILED). The progress
// page owns one and reacts to its messages; the tick never touches a
// window.
class CInstallRunner final : public IProgressRunner {
public:
    explicit CInstallRunner(HWND host);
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
    // Ends the tick and gives up the setup run. Safe from inside the tick.
    void StopInstallRunner();

    // The percentage the progress refresh shows now.
    int CurrentPercent();
    // True once after the setup program ended with 0; clears the flag.
    bool TakeSetupFinished();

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
    static void CALLBACK OnTimer(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void Tick();
    void PollDownload();
    void PollSetup();
    void StartSetup();
    void FailSetup(const std::string& errorStatus);
    void Post(UINT message);

    const HWND host_;
    CXMutex lock_;  // the runner state below, taken by the tick and the refresh
    std::wstring installPath_;
    IDownloader* downloader_ = nullptr;
    std::unique_ptr<CSetupRun> setupRun_;
    UINT timer_ = 0;
    DWORD setupStartMs_ = 0;
    bool setupFinished_ = false;
    bool setupStarted_ = false;
    bool joinPlan_ = true;
};
