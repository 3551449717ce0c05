// One run of the downloaded setup program: started from the checked file
// and polled, never waited for, until it ends.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/unique_handle.h"

// One run of the setup program. The file is held open with write and
// delete sharing denied from before the process is created until it has
// been created, so the checked file is the one that runs.
class CSetupRun {
public:
    enum class State { Running, Ended, NotStarted };

    // heldFile: the verified file as the downloader keeps it open (write
    // and delete sharing denied); when none is given, the run opens the
    // file so itself. The handle is closed once the process exists.
    CSetupRun(const std::wstring& setupPath, const std::wstring& commandLine,
              UniqueFileHandle heldFile = UniqueFileHandle());

    CSetupRun(const CSetupRun&) = delete;
    CSetupRun& operator=(const CSetupRun&) = delete;

    bool started() const { return startError_ == ERROR_SUCCESS; }
    // The system error of a start that failed (opening the file or
    // creating the process); ERROR_SUCCESS when it started.
    DWORD startError() const { return startError_; }

    // Never blocks longer than 1 ms. Ended gives the exit code.
    State Poll(DWORD* exitCode);

private:
    DWORD startError_ = ERROR_SUCCESS;
    // Not waited for when the run is given up: the setup program is left
    // to finish by itself.
    std::unique_ptr<CBrisolBasedProcess> process_;
};
