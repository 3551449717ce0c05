#include "app/install_runner.h"

#include <mmsystem.h>

#include "app/install_runner_rules.h"
#include "app/messages.h"
#include "download/downloader.h"
#include "telemetry/logger_server.h"

CInstallRunner::CInstallRunner(HWND host) : host_(host) {}

CInstallRunner::~CInstallRunner() {
    StopInstallRunner();
    CXMutexLock hold(lock_);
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
    if (downloader_ == nullptr) downloader_ = CreateDownloader();
    if (downloader_ == nullptr || !downloader_->Start()) return false;
    // Synchronous kill: once timeKillEvent returns, no tick of this timer
    // runs any more, so destruction never races a tick.
    timer_ = timeSetEvent(50, 1000, OnTimer, reinterpret_cast<DWORD_PTR>(this),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    return timer_ != 0;
}

void CInstallRunner::StopInstallRunner() {
    UINT timer = 0;
    {
        CXMutexLock hold(lock_);
        timer = timer_;
        timer_ = 0;
        setupRun_.reset();
    }
    // Outside the lock: a synchronous kill waits for a tick in progress,
    // which may be waiting for the lock. From inside the tick (the timer's
    // own thread, the lock still held by the tick) the kill does not wait.
    if (timer != 0) timeKillEvent(timer);
}

void CALLBACK CInstallRunner::OnTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // No exception may unwind into the timer thread's frames.
    try {
        reinterpret_cast<CInstallRunner*>(user)->Tick();
    } catch (...) {
    }
}

void CInstallRunner::Tick() {
    CXMutexLock hold(lock_);
    if (timer_ == 0) return;  // stopped while this tick waited for the lock
    if (setupStarted_) {
        PollSetup();
    } else {
        PollDownload();
    }
}

void CInstallRunner::PollDownload() {
    if (downloader_ == nullptr) return;
    switch (install_runner::ClassifyDownloadState(downloader_->Poll())) {
        case install_runner::DownloadPhase::Working:
            Post(MSG_PROGRESS_TICK);
            break;
        case install_runner::DownloadPhase::Failed: {
            ILoggerServer* logger = GetLoggerServer();
            logger->ClearProperties();
            logger->SetStringProperty("soft_download_status", install_runner::kDownloadFailedText);
            logger->SetIntProperty("download_time", -1);
            logger->SendEvent(install_runner::kEventDownloadResult);
            setupStarted_ = false;
            StopInstallRunner();
            Post(MSG_DOWNLOAD_FAILED);
            break;
        }
        case install_runner::DownloadPhase::Ready:
            StartSetup();
            break;
        case install_runner::DownloadPhase::Unknown:
            break;
    }
}

void CInstallRunner::StartSetup() {
    // Started while the downloader still holds the file it verified.
    const std::wstring setupPath = downloader_->GetFilePath();
    setupRun_ = std::make_unique<CSetupRun>(install_runner::BuildSetupCommandLine(setupPath, installPath_, joinPlan_),
                                            downloader_->GetVerifiedFile());
    ILoggerServer* logger = GetLoggerServer();
    logger->ClearProperties();
    logger->SendEvent(install_runner::kEventInstallStart);
    setupStartMs_ = timeGetTime();
    setupStarted_ = true;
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
                setupFinished_ = true;
                Post(MSG_PROGRESS_TICK);
            } else {
                FailSetup(install_runner::ExitCodeStatus(exitCode));
            }
            return;
    }
}

void CInstallRunner::FailSetup(const std::string& errorStatus) {
    setupStarted_ = false;
    ILoggerServer* logger = GetLoggerServer();
    logger->ClearProperties();
    logger->SetStringProperty("error_status", errorStatus);
    logger->SendEvent(install_runner::kEventInstallError);
    StopInstallRunner();
    Post(MSG_SETUP_FAILED);
}

void CInstallRunner::Post(UINT message) { PostMessageW(host_, message, 0, 0); }

int CInstallRunner::CurrentPercent() {
    CXMutexLock hold(lock_);
    install_runner::ProgressInputs inputs;
    inputs.hasDownloader = downloader_ != nullptr;
    inputs.downloadPercent = downloader_ != nullptr ? downloader_->GetProgress() : 0;
    inputs.setupStarted = setupStarted_;
    inputs.hasSetupProcess = setupRun_ != nullptr;
    inputs.setupFinished = setupFinished_;
    inputs.nowMs = timeGetTime();
    inputs.setupStartMs = setupStartMs_;
    return install_runner::ProgressPercent(inputs);
}

bool CInstallRunner::TakeSetupFinished() {
    CXMutexLock hold(lock_);
    const bool finished = setupFinished_;
    setupFinished_ = false;
    return finished;
}

std::string CInstallRunner::DownloadUrl() {
    CXMutexLock hold(lock_);
    return downloader_ != nullptr ? downloader_->GetDownloadUrl() : std::string();
}

std::wstring CInstallRunner::SetupPath() {
    CXMutexLock hold(lock_);
    return downloader_ != nullptr ? downloader_->GetFilePath() : std::wstring();
}
