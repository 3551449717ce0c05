// One run of the downloaded setup program: started from a private copy of
// the checked file and polled, never waited for, until it ends.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/unique_handle.h"

// The verified setup program copied into a folder only administrators can
// write. The download's own folder belongs to the user: a program of the
// user's could put DLLs beside the file there, which the elevated setup
// program would load. The copy is read from the verified handle, so it is
// the checked bytes, and is held open with write and delete sharing denied
// while it is kept.
class CSetupImage {
public:
    // Copies verifiedFile into a new folder inside privateFolder (with a
    // trailing backslash) as fileName, ".exe" added when the name has
    // another ending. Null when privateFolder is empty or anything fails;
    // the last error says why.
    static std::unique_ptr<CSetupImage> Copy(HANDLE verifiedFile, const std::wstring& privateFolder,
                                             const std::wstring& fileName);

    const std::wstring& path() const { return path_; }
    HANDLE file() const { return file_.get(); }

private:
    CSetupImage(std::wstring path, UniqueFileHandle file) : path_(std::move(path)), file_(std::move(file)) {}

    std::wstring path_;
    UniqueFileHandle file_;
};

class CSetupRun {
public:
    enum class State { Running, Ended, NotStarted };

    // imagePath: the program to run, named explicitly (a name without
    // ".exe" would make Windows try another file) and held open by heldFile
    // with write and delete sharing denied until this constructor has
    // returned, so the file held is the one that runs. Without a held file
    // nothing is started; a name not ending in ".exe" is refused.
    CSetupRun(const std::wstring& imagePath, const std::wstring& commandLine, HANDLE heldFile);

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
