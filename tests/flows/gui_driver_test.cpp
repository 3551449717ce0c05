// The pieces the page flows stand on, each against the real thing: the
// prefix's http handler, a message from another process, the X pointer
// and a screenshot of a window of our own.
#include "support/gui_driver.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include "support/test_support.h"

using namespace testing_support;

TEST(GuiDriver, HttpAddressesOpenTheRecordingProgram) {
    OpenedRecord record;
    RecordingHttpHandler handler;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", L"http://www.brisol.example/user-agreement?_mid=ab", nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(result, 32);
    const auto lines = record.Lines(10000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "opened_recorder.exe\thttp://www.brisol.example/user-agreement?_mid=ab");
}

namespace {

// A plain window of this test: a red half and a green half, which records
// the clicks and the messages it gets.
struct ProbeWindow {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ProbeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_LBUTTONUP) self->clicks.push_back(POINT{LOWORD(lParam), HIWORD(lParam)});
        if (self && message == WM_APP + 7) self->posted.push_back(static_cast<int>(wParam + lParam));
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT left{0, 0, 100, 80}, right{100, 0, 200, 80};
            HBRUSH red = CreateSolidBrush(RGB(0xE0, 0x20, 0x20)), green = CreateSolidBrush(RGB(0x06, 0xB6, 0x63));
            FillRect(dc, &left, red);
            FillRect(dc, &right, green);
            DeleteObject(red);
            DeleteObject(green);
            EndPaint(window, &ps);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    ProbeWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GuiDriverProbe";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"GuiDriverProbe", WS_POPUP, 300, 200, 200, 80,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    ~ProbeWindow() { DestroyWindow(window); }
    void Pump(DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    }
    HWND window = nullptr;
    std::vector<POINT> clicks;
    std::vector<int> posted;
};

}  // namespace

TEST(GuiDriver, ClicksArriveAtClientPointsAndPixelsAreRead) {
    ProbeWindow probe;
    ASSERT_NE(probe.window, nullptr);
    probe.Pump(300);
    Click(probe.window, POINT{150, 40});
    probe.Pump(300);
    ParkPointer();  // away from the windows of the suites after this one
    ASSERT_EQ(probe.clicks.size(), 1u);
    EXPECT_EQ(probe.clicks[0].x, 150);
    EXPECT_EQ(probe.clicks[0].y, 40);

    // Painted again once the window is surely on the X screen.
    InvalidateRect(probe.window, nullptr, TRUE);
    probe.Pump(200);
    Screenshot shot(probe.window, ScreenshotFolder(1.0) + L"gui_driver_probe.png");
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.width(), 200);
    EXPECT_EQ(shot.Pixel(POINT{20, 20}) & 0xFFFFFF, 0xE02020u);
    EXPECT_EQ(shot.Pixel(POINT{180, 60}) & 0xFFFFFF, 0x06B663u);
    EXPECT_TRUE(shot.Contains(RECT{90, 0, 110, 10}, 0x06B663, 0));
    EXPECT_FALSE(shot.Contains(RECT{0, 0, 90, 80}, 0x06B663, 24));
}

TEST(GuiDriver, MessagesFromAnotherProcess) {
    ProbeWindow probe;
    ASSERT_NE(probe.window, nullptr);
    const std::wstring helper = Quoted(BinDir() + L"send_message.exe") + L" GuiDriverProbe ";
    DWORD code = 99;
    HANDLE process = StartProcess(helper + std::to_wstring(WM_APP + 7) + L" 40 2");
    ASSERT_NE(process, nullptr);
    // The helper's post waits in this thread's queue until it is pumped.
    ASSERT_TRUE(WaitForExit(process, 10000, &code));
    CloseHandle(process);
    EXPECT_EQ(code, 0u);
    probe.Pump(200);
    EXPECT_EQ(probe.posted, std::vector<int>{42});

    process = StartProcess(Quoted(BinDir() + L"send_message.exe") + L" NoSuchClass 0x8000");
    ASSERT_TRUE(WaitForExit(process, 10000, &code));
    CloseHandle(process);
    EXPECT_EQ(code, 1u);
}

namespace {

// Leaves a value in the stack below the caller, as an earlier call leaves a
// handle of its own there.
__attribute__((noinline)) void FillStackBelowWith(HANDLE value) {
    volatile HANDLE slots[16 * 1024];
    for (volatile HANDLE& slot : slots) slot = value;
}

}  // namespace

// Wine starts a host (Unix) program with no process handle and leaves the
// rest of the record as the stack held it: whatever handle value lay there
// stays open.
TEST(GuiDriver, StartingAHostProgramClosesNoHandleOfTheCaller) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    FillStackBelowWith(key);
    HANDLE process = StartProcess(L"/bin/true");
    if (process) CloseHandle(process);
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

namespace {

// The prefix's LogPixels, 0 when it has none.
DWORD LogPixels(const wchar_t* name = L"LogPixels") {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return 0;
    }
    return value;
}

void SetLogPixels(const wchar_t* name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, REG_DWORD, &value, sizeof value);
}

}  // namespace

TEST(GuiDriver, TheDisplayFactorOfAGalleryIsAlwaysPutBack) {
    const DWORD before = LogPixels();
    {
        ScopedLogPixels scope(144);
        EXPECT_EQ(LogPixels(), 144u);
        // A live scope is kept while an installer starts.
        ScopedLogPixels::RestoreLeftOver();
        EXPECT_EQ(LogPixels(), 144u);
    }
    EXPECT_EQ(LogPixels(), before);
    EXPECT_EQ(LogPixels(L"BrisolTestSavedLogPixels"), 0u);

    // A test killed inside its scope left 144 and the value it replaced:
    // the next start puts that value back.
    SetLogPixels(L"BrisolTestSavedLogPixels", 120);
    SetLogPixels(L"LogPixels", 144);
    { InstallerRun run; }
    EXPECT_EQ(LogPixels(), 120u);
    EXPECT_EQ(LogPixels(L"BrisolTestSavedLogPixels"), 0u);
    // Also when the prefix had no value of its own.
    {
        ScopedLogPixels scope(96);
        SetLogPixels(L"BrisolTestSavedLogPixels", 0);
        SetLogPixels(L"LogPixels", 144);
    }
    EXPECT_EQ(LogPixels(), 0u);
    if (before != 0) SetLogPixels(L"LogPixels", before);
}
