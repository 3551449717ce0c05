// The installer used by keyboard only, under Wine: xdotool keys sent once
// the window that should take them is the active one (keys to any other
// window are lost without an error). What is checked is what the person
// and the peers see: the focus ring's pixels, the pages and dialogs that
// come, the telemetry and the install.
#include <gtest/gtest.h>

#include "demo_product_names.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/finished_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::WaitUntil;

namespace {

constexpr unsigned kGreen = 0x06B663, kRed = 0xFF4D4F;

Screenshot Shot(HWND window, const wchar_t* name = L"probe.png") {
    return Screenshot(window, ScreenshotFolder(1.0) + name);
}

bool Shows(HWND window, const RECT& client, unsigned rgb, bool shown = true) {
    return WaitUntil([&] { return Shot(window).Contains(client, rgb) == shown; }, 8000);
}

// The 1-pixel band just inside a widget's cell where its focus ring runs.
template <typename Id>
RECT RingBand(Id widget) {
    const RECT r = PageLayout::RectOf(widget);
    return RECT{r.left + 1, r.top + 1, r.right - 1, r.top + 2};
}

// The main button's ring is white dots on its green.
bool InstallRingShown(HWND window, bool shown = true) {
    return Shows(window, RingBand(CBeginView::ID_INSTALL), 0xFFFFFF, shown);
}

// The window with the system focus on the thread of window.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

bool BeginPageShown(HWND window) { return Shows(window, PageLayout::RectOf(CBeginView::ID_WARNING), kRed); }

class KeyboardFlow : public InstallFlowTest {
protected:
    HWND Start() {
        run_ = std::make_unique<InstallerRun>();
        return WaitForDrawnPage(*run_);
    }
    InstallerRun& run() { return *run_; }
    void ExpectQuits() {
        DWORD code = 99;
        EXPECT_TRUE(run().WaitForExit(20000, &code));
        EXPECT_EQ(code, 0u);
    }

private:
    std::unique_ptr<InstallerRun> run_;
};

}  // namespace

TEST_F(KeyboardFlow, InstallNowWithTabAndEnterToTheStartedProduct) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    // No ring before the keyboard is used, nor after mouse use only.
    EXPECT_TRUE(InstallRingShown(window, false));
    Click(window, PageLayout::CentreOf(CBeginView::ID_CHECKBOX));
    Click(window, PageLayout::CentreOf(CBeginView::ID_CHECKBOX));
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CBeginView::ID_HINT), kRed, false));
    EXPECT_TRUE(InstallRingShown(window, false));
    ParkPointer();

    // From the check box the clicks focused: Shift+Tab twice, back over
    // the main button to the close button, and Tab on to the main button.
    ASSERT_TRUE(KeysToActiveWindow(window, "shift+Tab shift+Tab"));
    EXPECT_TRUE(InstallRingShown(window, false));
    ASSERT_TRUE(KeysToActiveWindow(window, "Tab"));
    ASSERT_TRUE(InstallRingShown(window));
    Shot(window, L"gallery_focus_ring.png");  // the README's picture
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));

    ASSERT_TRUE(run().WaitForEvent("vSoftInstallResult", 90000)) << StoryText(run());
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CFinishedView::ID_USE_NOW), kGreen));
    // Enter without a focused widget: the page's main button, "立即体验".
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));
    ExpectQuits();
    EXPECT_NE(WaitForWindow(demo::kProductWindowClass, 10000), nullptr);
    const std::vector<std::string> expected = {"pConfirmInstall", "vSoftInstallResult", "pImmediateUse",
                                               "pCloseStartPage", "vSoftQuit"};
    EXPECT_EQ(StoryOf(run(), expected),
              (std::vector<std::string>{"pConfirmInstall", "vSoftInstallResult", "pImmediateUse", "vSoftQuit"}));
}

TEST_F(KeyboardFlow, TheCustomPagesFolderTypedAndStartedByKeyboard) {
    const std::wstring typed = L"C:\\KeyboardFolder";
    const std::wstring folder = typed + L"\\Brisol\\澄明数据恢复专家";
    DeleteDirectoryTree(typed + L"\\");
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    // Shift+Tab from no focus: the last widget, "自定义安装"; Space opens it.
    ASSERT_TRUE(KeysToActiveWindow(window, "shift+Tab space"));
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CCustomeView::ID_HEADING), 0x1A1A1A));
    HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // Back, close, then the field, which takes the system focus with its
    // text selected: typed over, Enter applies it and starts the install.
    ASSERT_TRUE(KeysToActiveWindow(window, "Tab Tab Tab"));
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(window) == edit; }, 5000));
    TypeText(window, typed);
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));

    ASSERT_TRUE(run().WaitForEvent("vSoftInstallResult", 90000)) << StoryText(run());
    std::wstring location;
    ASSERT_TRUE(testing_support::UninstallValue(L"InstallLocation", &location));
    EXPECT_TRUE(location == folder + L"\\") << WideToUtf8(location);
    const std::vector<std::string> lines = SetupCommandLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/DIR=\"" + WideToUtf8(folder) + "\""), std::string::npos) << lines[0];
    // Esc on the finished page is its close button.
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CFinishedView::ID_USE_NOW), kGreen));
    ASSERT_TRUE(KeysToActiveWindow(window, "Escape"));
    ExpectQuits();
    const std::vector<std::string> expected = {"pConfirmInstall", "pCloseStartPage", "pImmediateUse", "vSoftQuit"};
    EXPECT_EQ(StoryOf(run(), expected), (std::vector<std::string>{"pConfirmInstall", "pCloseStartPage", "vSoftQuit"}));
    const auto confirmed = testing_support::Records(run().Telemetry(), "event", "pConfirmInstall");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(testing_support::Property(confirmed[0], "confirm_entrance").asString(), WideToUtf8(L"开始安装"));
}

TEST_F(KeyboardFlow, CancelThroughEscAndEnter) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    // Esc is the close button: the confirmation comes, and its own Esc is
    // its second button, "取消".
    ASSERT_TRUE(KeysToActiveWindow(window, "Escape"));
    HWND confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(KeysToActiveWindow(confirmation, "Escape"));
    ASSERT_TRUE(WaitForNoWindow(L"BeginChildCloseWnd"));
    ASSERT_TRUE(run().WaitForStoryEntry("action:0005:0002", 1));
    EXPECT_TRUE(run().Running());
    // Again, and Enter is its first button, "确认".
    ASSERT_TRUE(KeysToActiveWindow(window, "Escape"));
    confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(KeysToActiveWindow(confirmation, "Return"));
    ExpectQuits();
    const std::vector<std::string> expected = {"action:0001:0001", "action:0005:0001", "action:0005:0002",
                                               "pCancelInstall", "vSoftQuit"};
    EXPECT_EQ(StoryOf(run(), expected),
              (std::vector<std::string>{"action:0001:0001", "action:0005:0002", "action:0001:0001",
                                        "action:0005:0001", "pCancelInstall", "vSoftQuit"}));
}

TEST_F(KeyboardFlow, SpaceTicksTheBoxAndTabSkipsWhatItDisabled) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    // Close, main button, check box: Space unticks it.
    ASSERT_TRUE(KeysToActiveWindow(window, "Tab Tab Tab space"));
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CBeginView::ID_HINT), kRed));
    // Enter on the focused box ticks it again, Space again unticks it.
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CBeginView::ID_HINT), kRed, false));
    ASSERT_TRUE(KeysToActiveWindow(window, "space"));
    ASSERT_TRUE(Shows(window, PageLayout::RectOf(CBeginView::ID_HINT), kRed));
    // The agreement link, then over the disabled custom link and main
    // button to the close button: Enter there asks to cancel.
    ASSERT_TRUE(KeysToActiveWindow(window, "Tab Tab"));
    EXPECT_TRUE(InstallRingShown(window, false));
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));
    HWND confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    // In the dialog: close button, "确认", "取消"; Tab twice and Space.
    ASSERT_TRUE(KeysToActiveWindow(confirmation, "Tab Tab space"));
    ExpectQuits();
    const std::vector<std::string> expected = {"action:0001:0003", "action:0001:0004", "action:0001:0001",
                                               "action:0005:0001", "action:0005:0002", "pCancelInstall"};
    EXPECT_EQ(StoryOf(run(), expected),
              (std::vector<std::string>{"action:0001:0003", "action:0001:0003", "action:0001:0003",
                                        "action:0001:0001", "action:0005:0001", "pCancelInstall"}));
}

TEST_F(KeyboardFlow, EachFailureDialogByKeyboard) {
    // Nothing served: every download fails.
    packages.reset();
    server.reset();
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));
    // The retry dialog: Tab to "立即重试", Tab to "稍后重试", Enter.
    HWND error = WaitForWindow(L"ProgressChildCloseWnd", 30000);
    ASSERT_NE(error, nullptr) << StoryText(run());
    ASSERT_TRUE(KeysToActiveWindow(error, "Tab Tab Return"));
    ASSERT_TRUE(run().WaitForStoryEntry("action:0007:0002", 1));
    ASSERT_TRUE(BeginPageShown(window));
    // Install again; Enter in the dialog is "立即重试", and the retry
    // fails into the manual download, whose Esc is "取消".
    ASSERT_TRUE(KeysToActiveWindow(window, "Return"));
    // The second failure's dialog (nothing is served, so it may be up at
    // once: the first one is gone by its result).
    ASSERT_TRUE(run().WaitForStoryEntry("vSoftDownloadResult", 2, 30000)) << StoryText(run());
    error = WaitForWindow(L"ProgressChildCloseWnd", 30000);
    ASSERT_NE(error, nullptr) << StoryText(run());
    ASSERT_TRUE(KeysToActiveWindow(error, "Return"));
    HWND manual = WaitForWindow(L"ProgressDReminderWnd", 30000);
    ASSERT_NE(manual, nullptr) << StoryText(run());
    ASSERT_TRUE(KeysToActiveWindow(manual, "Escape"));
    ExpectQuits();
    const std::vector<std::string> expected = {"action:0007:0001", "action:0007:0002", "action:0010:0001",
                                               "action:0010:0002"};
    EXPECT_EQ(StoryOf(run(), expected),
              (std::vector<std::string>{"action:0007:0002", "action:0007:0001", "action:0010:0002"}));
}
