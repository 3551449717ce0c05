#include "platform/process.h"

#include <vector>

CBrisolBasedProcess::CBrisolBasedProcess(const std::wstring& commandLine)
    : commandLine_(commandLine) {}

CBrisolBasedProcess::~CBrisolBasedProcess() {
    if (processHandle_ == nullptr) return;
    if (waitOnDestroy_) WaitForSingleObject(processHandle_, INFINITE);
    CloseHandle(processHandle_);
    if (threadHandle_ != nullptr) CloseHandle(threadHandle_);
}

bool CBrisolBasedProcess::Start() {
    if (processHandle_ != nullptr) return true;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine_.begin(), commandLine_.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    processHandle_ = info.hProcess;
    threadHandle_ = info.hThread;
    return true;
}
