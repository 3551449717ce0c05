#include <winsock2.h>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "app/messages.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/encoding.h"

namespace testing_support {

std::wstring BinDir() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return DirectoryOfPath(path);
}

bool InTestHarness() {
    char value[8] = {};
    return GetEnvironmentVariableA("BRISOL_TEST_ENV", value, sizeof value) > 0;
}

TempFolder::TempFolder(const std::wstring& under) {
    static std::atomic<int> counter{0};
    std::wstring base = under;
    if (base.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        base = temp;
    }
    const std::string name = "brisol-test-" + FormatInt64(GetCurrentProcessId()) + "-" +
                             FormatInt64(GetTickCount64()) + "-" + FormatInt64(counter++);
    path_ = WithTrailingSlash(WithTrailingSlash(base) + AnsiToWide(name));
    CreateDirectoryTree(path_);
}

TempFolder::~TempFolder() { DeleteDirectoryTree(path_.substr(0, path_.size() - 1)); }

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HANDLE StartProcess(const std::wstring& commandLine, DWORD* processId) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return nullptr;
    }
    // Wine starts a host (Unix) program with no process handle and leaves
    // the rest of the record unset: its thread "handle" is stack garbage,
    // and closing it would close whatever handle of ours has that value.
    if (!info.hProcess) return nullptr;
    CloseHandle(info.hThread);
    if (processId) *processId = info.dwProcessId;
    return info.hProcess;
}

bool WaitForExit(HANDLE process, DWORD timeoutMs, DWORD* exitCode) {
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(process, exitCode) != FALSE;
}

void QuitInstaller(HWND mainWindow) {
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    HWND confirmation = nullptr;
    WaitUntil(
        [&] {
            confirmation = FindWindowW(L"BeginChildCloseWnd", nullptr);
            if (!confirmation) confirmation = FindWindowW(L"CustomeChildCloseWnd", nullptr);
            return confirmation != nullptr;
        },
        10000);
    if (!confirmation) return;
    PostMessageW(confirmation, MSG_CANCEL_CONFIRMED, 0, 0);
    PostMessageW(confirmation, WM_QUIT, 0, 0);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

uint16_t ClosedPort() {
    static const bool winsock = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)winsock;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

}  // namespace testing_support

namespace testing_support {

std::string UnixPathOf(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<UnixName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (toUnix == nullptr) return {};
    char* name = toUnix(path.c_str());
    if (name == nullptr) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link) {
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOf(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    // Wine starts a Unix program but hands back no handle to wait on.
    HANDLE process = StartProcess(
        AnsiToWide("/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\""));
    if (process != nullptr) CloseHandle(process);
    return WaitUntil([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; },
                     5000);
}

bool RemoveFromOutside(const std::wstring& path) {
    const std::string unixPath = UnixPathOf(path);
    if (unixPath.empty()) return false;
    HANDLE process = StartProcess(AnsiToWide("/bin/rm -f \"" + unixPath + "\""));
    if (process != nullptr) CloseHandle(process);
    return WaitUntil([&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; },
                     5000);
}

bool RemoveUnixSymlink(const std::wstring& link) { return RemoveFromOutside(link); }

}  // namespace testing_support
