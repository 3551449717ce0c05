#include "app/install_runner.h"

#include <mmsystem.h>

#include "app/app_reports.h"
#include "app/install_runner_rules.h"
#include "app/messages.h"
#include "download/download_reports.h"
#include "download/downloader.h"
#include "platform/failure_reason.h"
#include "platform/paths.h"

CInstallRunner::CInstallRunner(HWND host, ILoggerServer* logger, const std::wstring& workFolder)
    : host_(host), logger_(logger), workFolder_(workFolder) {}

CInstallRunner::~CInstallRunner() {
    StopInstallRunner();
    if (downloader_ != nullptr) downloader_->Release();
    downloader_ = nullptr;
}

void CInstallRunner::SetJoinPlan(bool joinPlan) {
    CXMutexLock hold(lock_);
    joinPlan_ = joinPlan;
}

bool CInstallRunner::StartDownloadAndInstall(const std::wstring& installPath) {
    StopInstallRunner();
    CXMutexLock hold(lock_);
    installPath_ = installPath;
    if (downloader_ == nullptr) downloader_ = CreateDownloader(logger_, workFolder_);
    if (downloader_ == nullptr || !downloader_->Start()) return false;
    stopped_ = false;
    // Synchronous kill: once timeKillEvent returns, no tick of this timer
    // runs any more, so destruction never races a tick.
    timer_ = timeSetEvent(50, 1000, OnTimer, reinterpret_cast<DWORD_PTR>(this),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    if (timer_ == 0) stopped_ = true;
    return timer_ != 0;
}

void CInstallRunner::StopInstallRunner() {
    stopped_ = true;
    const UINT timer = timer_;
    timer_ = 0;
    // Without the lock: the kill waits for a tick in progress, which may be
    // waiting for it.
    if (timer != 0) timeKillEvent(timer);
    CXMutexLock hold(lock_);
    starter_.reset();  // waits for a process creation in progress
    started_.reset();
    setupRun_.reset();
    Update([](Snapshot& s) {
        s.setupStarting = false;
        s.hasSetupProcess = false;
    });
}

void CALLBACK CInstallRunner::OnTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // No exception may unwind into the timer thread's frames.
    try {
        reinterpret_cast<CInstallRunner*>(user)->Tick();
    } catch (...) {
        LogCurrentFailure("install runner tick");
    }
}

void CInstallRunner::Tick() {
    if (stopped_) return;
    CXMutexLock hold(lock_);
    if (stopped_) return;  // stopped while this tick waited for the lock
    if (Read().setupStarted) {
        PollSetup();
    } else {
        PollDownload();
    }
}

void CInstallRunner::MarkStopped() { stopped_ = true; }

void CInstallRunner::PollDownload() {
    if (downloader_ == nullptr) return;
    if (starter_) {
        PollStarter();
        return;
    }
    const int state = downloader_->Poll();
    Update([state](Snapshot& s) { s.downloadState = state; });
    switch (install_runner::ClassifyDownloadState(state)) {
        case install_runner::DownloadPhase::Working:
            Post(MSG_PROGRESS_TICK);
            break;
        case install_runner::DownloadPhase::Failed: {
            ReportDownloadResult(logger_, install_runner::kDownloadFailedText, -1);
            Update([](Snapshot& s) { s.setupStarted = false; });
            MarkStopped();
            Post(MSG_DOWNLOAD_FAILED);
            break;
        }
        case install_runner::DownloadPhase::Ready: {
            // Copied and started while the downloader still holds the file
            // it verified; the copy and process creation (where a virus
            // scanner reads the whole file) run on the starter.
            const std::wstring fileName = FileNameOfPath(downloader_->GetFilePath());
            const HANDLE verifiedFile = downloader_->GetVerifiedFile();
            const std::wstring installPath = installPath_;
            const bool joinPlan = joinPlan_;
            Update([](Snapshot& s) { s.setupStarting = true; });
            starter_ = std::make_unique<CTaskThread>([this, fileName, verifiedFile, installPath, joinPlan] {
                // A retry runs the same copy: nobody but an administrator
                // can have changed it.
                if (!image_ || imageSource_ != verifiedFile) {
                    image_ = CSetupImage::Copy(verifiedFile, workFolder_, fileName);
                    imageSource_ = verifiedFile;
                }
                if (!image_) return;  // a run that never started
                started_ = std::make_unique<CSetupRun>(
                    image_->path(), install_runner::BuildSetupCommandLine(image_->path(), installPath, joinPlan),
                    image_->file());
                startedMs_ = timeGetTime();
            });
            Post(MSG_PROGRESS_TICK);
            break;
        }
        case install_runner::DownloadPhase::Unknown:
            break;
    }
}

void CInstallRunner::PollStarter() {
    if (!starter_->done()) {
        Post(MSG_PROGRESS_TICK);
        return;
    }
    starter_.reset();  // ended: the join returns at once
    // A starter that could not run leaves a run that never started, which
    // the next tick reports as a setup failure.
    setupRun_ = started_ ? std::move(started_) : std::make_unique<CSetupRun>(std::wstring(), std::wstring(), nullptr);
    const DWORD startMs = setupRun_->started() ? startedMs_ : timeGetTime();
    ReportInstallStart(logger_);
    Update([startMs](Snapshot& s) {
        s.setupStartMs = startMs;
        s.setupStarting = false;
        s.hasSetupProcess = true;
        s.setupStarted = true;
    });
    Post(MSG_PROGRESS_TICK);
}

void CInstallRunner::PollSetup() {
    if (setupRun_ == nullptr) return;  // after a success, until the page stops the runner
    DWORD exitCode = 0;
    switch (setupRun_->Poll(&exitCode)) {
        case CSetupRun::State::Running:
            Post(MSG_PROGRESS_TICK);
            return;
        case CSetupRun::State::NotStarted:
            FailSetup(install_runner::StartFailureStatus(setupRun_->startError()));
            return;
        case CSetupRun::State::Ended:
            setupRun_.reset();
            if (exitCode == 0) {
                // Set before the message, so the page sees it on arrival.
                Update([](Snapshot& s) {
                    s.hasSetupProcess = false;
                    s.setupFinished = true;
                });
                Post(MSG_PROGRESS_TICK);
            } else {
                FailSetup(install_runner::ExitCodeStatus(exitCode));
            }
            return;
    }
}

void CInstallRunner::FailSetup(const std::string& errorStatus) {
    setupRun_.reset();
    Update([](Snapshot& s) {
        s.setupStarted = false;
        s.hasSetupProcess = false;
    });
    ReportInstallError(logger_, errorStatus);
    MarkStopped();
    Post(MSG_SETUP_FAILED);
}

void CInstallRunner::Post(UINT message) { PostMessageW(host_, message, 0, 0); }

CInstallRunner::Snapshot CInstallRunner::Read() {
    std::lock_guard<std::mutex> hold(snapshotLock_);
    return snapshot_;
}

int CInstallRunner::CurrentPercent() {
    const Snapshot snapshot = Read();
    install_runner::ProgressInputs inputs;
    // The downloader is made and released on this thread; its progress is
    // read without a lock.
    inputs.hasDownloader = downloader_ != nullptr;
    inputs.downloadPercent = downloader_ != nullptr ? downloader_->GetProgress() : 0;
    inputs.setupStarted = snapshot.setupStarted;
    inputs.hasSetupProcess = snapshot.hasSetupProcess;
    inputs.setupFinished = snapshot.setupFinished;
    inputs.nowMs = timeGetTime();
    inputs.setupStartMs = snapshot.setupStartMs;
    return install_runner::ProgressPercent(inputs);
}

bool CInstallRunner::TakeSetupFinished() {
    bool finished = false;
    Update([&finished](Snapshot& s) {
        finished = s.setupFinished;
        s.setupFinished = false;
    });
    return finished;
}

bool CInstallRunner::SetupRunning() {
    const Snapshot snapshot = Read();
    return snapshot.setupStarting || snapshot.hasSetupProcess;
}

int CInstallRunner::LastDownloadState() { return Read().downloadState; }

std::string CInstallRunner::DownloadUrl() {
    return downloader_ != nullptr ? downloader_->GetDownloadUrl() : std::string();
}

std::wstring CInstallRunner::SetupPath() {
    return downloader_ != nullptr ? downloader_->GetFilePath() : std::wstring();
}
