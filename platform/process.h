// A child process started from a complete command line, hidden.
#pragma once

#include <windows.h>

#include <string>

class CBrisolBasedProcess {
public:
    // applicationName, when given, is the file that runs, named in full:
    // without it Windows takes the program from the command line's first
    // token and tries "<token>.exe" and other names along the way.
    explicit CBrisolBasedProcess(const std::wstring& commandLine, const std::wstring& applicationName = {});
    // Waits for the process to end when waitOnDestroy is set.
    virtual ~CBrisolBasedProcess();

    CBrisolBasedProcess(const CBrisolBasedProcess&) = delete;
    CBrisolBasedProcess& operator=(const CBrisolBasedProcess&) = delete;

    // Starts once; a second call returns true and does nothing.
    bool Start();

    HANDLE processHandle() const { return processHandle_; }
    void setWaitOnDestroy(bool wait) { waitOnDestroy_ = wait; }

private:
    bool waitOnDestroy_ = true;
    HANDLE processHandle_ = nullptr;
    HANDLE threadHandle_ = nullptr;
    std::wstring commandLine_;
    std::wstring applicationName_;
};
