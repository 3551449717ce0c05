// One run of the downloaded setup program: started from the checked file
// and polled, never waited for, until it ends.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/process.h"

class CSetupRun {
public:
    enum class State { Running, Ended, NotStarted };

    // verifiedFile: the setup program as its check left it, held open by
    // the caller (the downloader) with write and delete sharing denied
    // until this constructor has returned, so the checked file is the one
    // that runs. Without one nothing is started.
    CSetupRun(const std::wstring& commandLine, HANDLE verifiedFile);

    CSetupRun(const CSetupRun&) = delete;
    CSetupRun& operator=(const CSetupRun&) = delete;

    bool started() const { return startError_ == ERROR_SUCCESS; }
    // The system error of a start that failed; ERROR_SUCCESS when it
    // started.
    DWORD startError() const { return startError_; }

    // Never blocks longer than 1 ms. Ended gives the exit code.
    State Poll(DWORD* exitCode);

private:
    DWORD startError_ = ERROR_SUCCESS;
    // Not waited for when the run is given up: the setup program is left
    // to finish by itself.
    std::unique_ptr<CBrisolBasedProcess> process_;
};
