#include "app/setup_run.h"

CSetupRun::CSetupRun(const std::wstring& commandLine, HANDLE verifiedFile) {
    if (verifiedFile == nullptr || verifiedFile == INVALID_HANDLE_VALUE) {
        startError_ = ERROR_INVALID_HANDLE;
        return;
    }
    auto process = std::make_unique<CBrisolBasedProcess>(commandLine);
    process->setWaitOnDestroy(false);
    if (!process->Start()) {
        startError_ = GetLastError();
        if (startError_ == ERROR_SUCCESS) startError_ = ERROR_GEN_FAILURE;
        return;
    }
    process_ = std::move(process);
}

CSetupRun::State CSetupRun::Poll(DWORD* exitCode) {
    if (process_ == nullptr || process_->processHandle() == nullptr) return State::NotStarted;
    if (WaitForSingleObject(process_->processHandle(), 1) != WAIT_OBJECT_0) return State::Running;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_->processHandle(), &code)) code = GetLastError();
    *exitCode = code;
    process_.reset();
    return State::Ended;
}
