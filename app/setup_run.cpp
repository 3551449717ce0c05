#include "app/setup_run.h"

namespace {

// Read access for the checks, read sharing only: nobody can write, rename
// or delete the file while this handle is open, but the system can still
// map it to create the process.
UniqueFileHandle HoldForStart(const std::wstring& path) {
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

CSetupRun::CSetupRun(const std::wstring& setupPath, const std::wstring& commandLine,
                     UniqueFileHandle heldFile) {
    UniqueFileHandle held = heldFile ? std::move(heldFile) : HoldForStart(setupPath);
    if (!held) {
        startError_ = GetLastError();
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
