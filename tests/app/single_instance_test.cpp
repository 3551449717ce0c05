// The single-instance rule with real installer processes under test.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/messages.h"
#include "app/single_instance.h"
#include "build_settings.h"
#include "package/app_info.h"
#include "support/import_patch.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::wstring InstallerPath() {
    return BinDir() + settings::kInstallerNameW + L".exe";
}

std::atomic<int> activations{0};

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_ACTIVATE_INSTANCE && wParam == 0 && lParam == 0) ++activations;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The first instance's mutex and a window of the main-window class, held
// by this test process.
class StandInFirstInstance {
public:
    StandInFirstInstance() {
        mutex_ = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
        WNDCLASSW wc{};
        wc.lpfnWndProc = StandInProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kMainWindowClass;
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, kMainWindowClass, L"stand-in", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    }
    ~StandInFirstInstance() {
        DestroyWindow(window_);
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        CloseHandle(mutex_);
    }
    HWND window() const { return window_; }

private:
    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
};

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

HWND FindInstallerWindow(DWORD processId) {
    HWND found = nullptr;
    for (HWND w = FindWindowW(kMainWindowClass, nullptr); w; w = FindWindowExW(nullptr, w, kMainWindowClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == processId) found = w;
    }
    return found;
}

// What a second start does, in order: the process allowed to the
// foreground, and the activation posted.
struct ForegroundCall {
    bool allowed;  // AllowSetForegroundWindow, else PostMessageW
    DWORD processId;
    HWND window;
};
std::vector<ForegroundCall> foregroundCalls;
ImportPatch* allowPatch = nullptr;
ImportPatch* postPatch = nullptr;

BOOL WINAPI RecordAllow(DWORD processId) {
    foregroundCalls.push_back({true, processId, nullptr});
    return allowPatch->original<decltype(&AllowSetForegroundWindow)>()(processId);
}

BOOL WINAPI RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_ACTIVATE_INSTANCE) foregroundCalls.push_back({false, 0, window});
    return postPatch->original<decltype(&PostMessageW)>()(window, message, wParam, lParam);
}

int CountInstallerWindows() {
    int n = 0;
    for (HWND w = FindWindowW(kMainWindowClass, nullptr); w; w = FindWindowExW(nullptr, w, kMainWindowClass, nullptr)) ++n;
    return n;
}

}  // namespace

TEST(SingleInstance, ASecondStartActivatesTheFirstWindowAndExitsWithZero) {
    StandInFirstInstance first;
    ASSERT_NE(first.window(), nullptr);
    activations = 0;

    HANDLE second = StartProcess(Quoted(InstallerPath()));
    ASSERT_NE(second, nullptr);
    DWORD code = 99;
    const bool ended = WaitUntil([&] {
        PumpMessages();
        return WaitForSingleObject(second, 0) == WAIT_OBJECT_0;
    }, 30000);
    ASSERT_TRUE(ended);
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(WaitUntil([&] { PumpMessages(); return activations > 0; }, 5000));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(CountInstallerWindows(), 1);  // it made no window of its own
}

// The setup id is a build setting: an installer built with another one
// finds neither the other build's instance nor its uninstall key.
TEST(SingleInstance, TheNamesCarryTheSetupIdSetting) {
    const std::wstring id = settings::kSetupIdW;
    ASSERT_GE(id.size(), 3u);
    ASSERT_EQ(id.front(), L'{');
    ASSERT_EQ(id.back(), L'}');
    const std::wstring guid = id.substr(1, id.size() - 2);
    EXPECT_EQ(kInstanceMutexName, L"BrisolPkg-Event-" + guid);
    EXPECT_EQ(kMainWindowClass, L"BrisolPkg-Window-" + guid);
    EXPECT_EQ(kUninstallKeyPath, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + id + L"_is1");
}

TEST(SingleInstance, TwoRealInstallersLeaveOneRunning) {
    DWORD firstId = 0;
    HANDLE first = StartProcess(Quoted(InstallerPath()), &firstId);
    ASSERT_NE(first, nullptr);
    HWND window = nullptr;
    // The window is made first and shown once its first page is ready.
    ASSERT_TRUE(WaitUntil([&] { return (window = FindInstallerWindow(firstId)) != nullptr && IsWindowVisible(window); },
                          30000))
        << "the first installer shows its main window";
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    EXPECT_STREQ(title, kMainWindowClass);

    HANDLE second = StartProcess(Quoted(InstallerPath()));
    ASSERT_NE(second, nullptr);
    DWORD code = 99;
    EXPECT_TRUE(WaitForExit(second, 30000, &code));
    CloseHandle(second);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(CountInstallerWindows(), 1);

    // Closing the window (and confirming) ends the first installer through
    // its quit path.
    QuitInstaller(window);
    code = 99;
    EXPECT_TRUE(WaitForExit(first, 30000, &code));
    CloseHandle(first);
    EXPECT_EQ(code, 0u);

    // Its mutex is gone with it: the next start is a first instance again.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(mutex);
}

// Windows gives the foreground only to a process the foreground process
// allows (AllowSetForegroundWindow); Wine never refuses it, so the call
// the second start makes is recorded: the first window's process, before
// the activation reaches that window.
TEST(SingleInstance, ASecondStartAllowsTheFirstProcessToTheForegroundBeforeItPosts) {
    DWORD firstId = 0;
    HANDLE first = StartProcess(Quoted(InstallerPath()), &firstId);
    ASSERT_NE(first, nullptr);
    // Whatever fails below, the installer does not outlive the test.
    struct Ended {
        HANDLE process;
        ~Ended() {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            CloseHandle(process);
        }
    } ended{first};
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindInstallerWindow(firstId)) != nullptr && IsWindowVisible(window); },
                          30000));

    foregroundCalls.clear();
    {
        ImportPatch allow("user32.dll", "AllowSetForegroundWindow", reinterpret_cast<void*>(&RecordAllow));
        ImportPatch post("user32.dll", "PostMessageW", reinterpret_cast<void*>(&RecordPost));
        ASSERT_TRUE(allow.active());
        ASSERT_TRUE(post.active());
        allowPatch = &allow;
        postPatch = &post;
        HANDLE mutex = reinterpret_cast<HANDLE>(1);
        EXPECT_FALSE(ClaimSingleInstance(&mutex)) << "the installer started first holds the mutex";
        EXPECT_EQ(mutex, nullptr);
    }
    QuitInstaller(window);
    DWORD code = 99;
    EXPECT_TRUE(WaitForExit(first, 30000, &code));

    ASSERT_EQ(foregroundCalls.size(), 2u);
    EXPECT_TRUE(foregroundCalls[0].allowed);
    EXPECT_EQ(foregroundCalls[0].processId, firstId);
    EXPECT_NE(foregroundCalls[0].processId, GetCurrentProcessId());
    EXPECT_FALSE(foregroundCalls[1].allowed);
    EXPECT_EQ(foregroundCalls[1].window, window);
}
