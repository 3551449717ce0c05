// Shared pieces of the Win32 test suites: folders, child processes and the
// test drives that the harness links into the prefix.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace testing_support {

// Drives of the test namespace (tests/harness/namespace.sh).
constexpr const wchar_t kSmallDrive[] = L"E:\\";     // 4 MiB tmpfs
constexpr const wchar_t kBigDrive[] = L"F:\\";       // 64 TiB tmpfs
constexpr const wchar_t kReadOnlyDrive[] = L"G:\\";  // 128 TiB tmpfs, read-only
constexpr const wchar_t kRemovableDrive[] = L"I:\\";  // 256 TiB tmpfs, typed removable
constexpr const wchar_t kMountedFolder[] = L"F:\\mounted\\";  // an 8 MiB tmpfs inside F:

// Folder of the running test program (with a trailing backslash).
std::wstring BinDir();

// Fails the current test unless the suite runs inside the test harness.
bool InTestHarness();

// A new empty folder for one test, removed with its contents at the end.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& under = L"");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }  // trailing backslash
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);

// Starts a command line; the handle is owned by the caller.
HANDLE StartProcess(const std::wstring& commandLine, DWORD* processId = nullptr);
// Waits up to timeoutMs; true with the exit code when the process ended.
bool WaitForExit(HANDLE process, DWORD timeoutMs, DWORD* exitCode);

// Polls a condition every 10 ms up to timeoutMs.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
    return true;
}

std::wstring Quoted(const std::wstring& text);

// Ends a running installer on its begin or custom page as a user does: closes the
// window and answers the cancel confirmation with "确认" (the dialog's own
// messages: its result, then the end of its loop).
void QuitInstaller(HWND mainWindow);

// A TCP port of 127.0.0.1 on which nothing listens.
uint16_t ClosedPort();

}  // namespace testing_support

namespace testing_support {

// The host's path of a Windows path ("Z:\tmp\x" -> "/tmp/x"); empty when
// Wine has no Unix name for it.
std::string UnixPathOf(const std::wstring& path);

// Makes a Unix symbolic link at link pointing to target (both Windows
// paths) from outside Wine, which cannot make one itself; true once the
// link shows.
bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link);
// Removes such a link from outside (Wine cannot remove a link to a
// folder); true once it is gone.
bool RemoveUnixSymlink(const std::wstring& link);
// Removes a file from outside, past the sharing modes of the handles that
// Windows programs hold on it; true once it is gone.
bool RemoveFromOutside(const std::wstring& path);

}  // namespace testing_support
