#include "platform/process.h"

#include <vector>

CBrisolBasedProcess::CBrisolBasedProcess(const std::wstring& commandLine, const std::wstring& applicationName)
    : commandLine_(commandLine), applicationName_(applicationName) {}

CBrisolBasedProcess::~CBrisolBasedProcess() {
    if (processHandle_ == nullptr) return;
    if (waitOnDestroy_) WaitForSingleObject(processHandle_, INFINITE);
    CloseHandle(processHandle_);
    if (threadHandle_ != nullptr) CloseHandle(threadHandle_);
}

bool CBrisolBasedProcess::Start() {
    if (processHandle_ != nullptr) return true;
    // Only the size, the flag and the show command: a copy of this
    // process's own record (GetStartupInfoW) would hand the child our
    // desktop, title, window geometry and the C runtime's reserved fields
    // (cbReserved2/lpReserved2, which describe our inherited file handles,
    // not the child's).
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine_.begin(), commandLine_.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION info{};
    const wchar_t* application = applicationName_.empty() ? nullptr : applicationName_.c_str();
    if (!CreateProcessW(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    processHandle_ = info.hProcess;
    threadHandle_ = info.hThread;
    return true;
}
