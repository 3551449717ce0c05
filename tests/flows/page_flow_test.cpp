// The page flows of the real installer under Wine, driven by real input:
// xdotool clicks at positions the real layout computes, keys, and posted
// messages only where no click reaches. What is checked is what a person
// and the peers see: pixels of screenshots, window sizes and positions,
// the telemetry outbox, the prefix's registry and the recorded launches.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/messages.h"
#include "app/single_instance.h"
#include "build_settings.h"
#include "demo_product_names.h"
#include "support/peer_fixture.h"
#include "support/gui_driver.h"
#include "package/app_info.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "pages/progress_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::Property;
using testing_support::RunProgram;

namespace {

constexpr unsigned kGreen = 0x06B663, kGrey = 0xD8D8D8, kRed = 0xFF4D4F;

// The colour at a point of a widget, from a fresh screenshot.
template <typename Id>
unsigned ColourAt(HWND window, Id widget, double fx, double fy) {
    Screenshot shot(window, ScreenshotFolder(1.0) + L"probe.png");
    return shot.Pixel(PageLayout::PointOf(widget, fx, fy)) & 0xFFFFFF;
}

// Waits until the widget shows (or no longer shows) a colour.
template <typename Id>
bool WaitForColour(HWND window, Id widget, unsigned rgb, bool shown = true) {
    return WaitUntil(
        [&] {
            Screenshot shot(window, ScreenshotFolder(1.0) + L"probe.png");
            return shot.Contains(PageLayout::RectOf(widget), rgb) == shown;
        },
        8000);
}

// Which page is on show, told by pixels only that page has: the begin
// page's red warning line, the custom page's dark heading.
bool BeginPageShown(HWND window, bool shown = true) {
    return WaitForColour(window, CBeginView::ID_WARNING, kRed, shown);
}
bool CustomPageShown(HWND window, bool shown = true) {
    return WaitForColour(window, CCustomeView::ID_HEADING, 0x1A1A1A, shown);
}

template <typename Id>
void ClickWidget(HWND window, Id widget) { Click(window, PageLayout::CentreOf(widget)); }

std::string Utf8(const wchar_t* text) { return WideToUtf8(text); }

// The story of a run without the events of the start and of the skin.
std::vector<std::string> PageStory(const InstallerRun& run) {
    std::vector<std::string> story;
    for (const std::string& entry : run.Story()) {
        if (entry.rfind("vResource", 0) == 0) continue;
        story.push_back(entry);
    }
    return story;
}

Json::Value LastEvent(const InstallerRun& run, const std::string& name) {
    const auto events = testing_support::Records(run.Telemetry(), "event", name);
    return events.empty() ? Json::Value() : events.back();
}

class PageFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InTestHarness());
        // No setup program remembered: every download of these flows fails.
        testing_support::ForgetEarlierInstalls();
    }
    void TearDown() override { testing_support::CloseProductAndForgetInstalls(); }

    // Starts the installer and waits for its window on the first page.
    HWND Start() {
        runner_ = std::make_unique<InstallerRun>();
        HWND window = run().WaitForMainWindow();
        EXPECT_NE(window, nullptr);
        // The page is drawn once the window is no longer black at the
        // middle of its lower edge.
        if (window) {
            WaitUntil(
                [&] {
                    Screenshot shot(window, ScreenshotFolder(1.0) + L"probe.png");
                    return (shot.Pixel(POINT{shot.width() / 2, shot.height() - 3}) & 0xFFFFFF) != 0;
                },
                8000);
        }
        return window;
    }

    void ExpectQuits() {
        DWORD code = 99;
        EXPECT_TRUE(run().WaitForExit(20000, &code));
        EXPECT_EQ(code, 0u);
    }

    InstallerRun& run() { return *runner_; }

    // On the custom page, the programme box unticked: the user leaves the
    // user-experience programme ("vJoinPlan").
    void LeaveTheProgramme(HWND window) {
        ClickWidget(window, CBeginView::ID_CUSTOM);
        ASSERT_TRUE(CustomPageShown(window));
        ClickWidget(window, CCustomeView::ID_PLAN);
        ASSERT_TRUE(run().WaitForEvent("vJoinPlan"));
    }

private:
    std::unique_ptr<InstallerRun> runner_;
};

// Each widget the page map finds lies inside its window of the design size
// at that scale.
template <typename... Id>
void ExpectInsideWindow(DesignSize design, double scale, Id... widgets) {
    const LONG width = static_cast<LONG>(design.width * scale + 0.5);
    const LONG height = static_cast<LONG>(design.height * scale + 0.5);
    for (const RECT& r : {PageLayout::RectOf(widgets, scale)...}) {
        EXPECT_LE(0, r.left) << scale;
        EXPECT_LE(0, r.top) << scale;
        EXPECT_LT(r.left, r.right) << scale;
        EXPECT_LT(r.top, r.bottom) << scale;
        EXPECT_LE(r.right, width) << scale;
        EXPECT_LE(r.bottom, height) << scale;
    }
}

}  // namespace

// The page map finds every widget a flow uses by the id its page names, at
// both scales of the gallery; an id a page gives several widgets names none.
TEST(PageMap, FindsTheWidgetsOfTheFlowsByTheirIds) {
    const DesignSize dialog{kDialogWidth, kDialogHeight};
    for (double scale : {1.0, 1.5}) {
        ExpectInsideWindow(PageDesignSize(PAGE_BEGIN), scale, CBeginView::ID_CLOSE, CBeginView::ID_TITLE,
                           CBeginView::ID_WARNING, CBeginView::ID_INSTALL, CBeginView::ID_CHECKBOX,
                           CBeginView::ID_AGREEMENT, CBeginView::ID_HINT, CBeginView::ID_CUSTOM);
        ExpectInsideWindow(PageDesignSize(PAGE_CUSTOM), scale, CCustomeView::ID_BACK, CCustomeView::ID_CLOSE,
                           CCustomeView::ID_HEADING, CCustomeView::ID_EDIT, CCustomeView::ID_BROWSE,
                           CCustomeView::ID_NEEDED, CCustomeView::ID_FREE, CCustomeView::ID_WARNING,
                           CCustomeView::ID_PLAN, CCustomeView::ID_START);
        ExpectInsideWindow(PageDesignSize(PAGE_PROGRESS), scale, CProgressView::ID_HIDE, CProgressView::ID_BAR);
        ExpectInsideWindow(PageDesignSize(PAGE_FINISHED), scale, CFinishedView::ID_CLOSE, CFinishedView::ID_TITLE,
                           CFinishedView::ID_USE_NOW);
        ExpectInsideWindow(PageDesignSize(PAGE_REINSTALL), scale, CReminderView::ID_OPEN, CReminderView::ID_INSTALL,
                           CReminderView::ID_CLOSE, CReminderView::ID_MESSAGE);
        ExpectInsideWindow(dialog, scale, WarnView::ID_CONFIRM, WarnView::ID_CANCEL, WarnView::ID_CLOSE,
                           WarnView::ID_MESSAGE);
        ExpectInsideWindow(dialog, scale, ErrorView::ID_RETRY_NOW, ErrorView::ID_RETRY_LATER, ErrorView::ID_MESSAGE);
        ExpectInsideWindow(dialog, scale, DownloadReminderView::ID_CONFIRM, DownloadReminderView::ID_CANCEL,
                           DownloadReminderView::ID_MESSAGE);
        ExpectInsideWindow(dialog, scale, InstallReminderView::ID_CONFIRM, InstallReminderView::ID_CANCEL,
                           InstallReminderView::ID_MESSAGE);
    }
    // The progress page's status text shares its id with a spacer.
    EXPECT_THROW(PageLayout::RectOf(CProgressView::ID_STATUS), std::logic_error);
}

TEST_F(PageFlow, BeginToCustomAndBack) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(OuterSize(window).cx, 600);
    EXPECT_EQ(OuterSize(window).cy, 400);
    EXPECT_TRUE(BeginPageShown(window));
    EXPECT_TRUE(CustomPageShown(window, false));

    ClickWidget(window, CBeginView::ID_CUSTOM);
    EXPECT_TRUE(CustomPageShown(window));
    EXPECT_TRUE(BeginPageShown(window, false));
    EXPECT_TRUE(WaitForColour(window, CCustomeView::ID_START, kGreen));
    Screenshot(window, ScreenshotFolder(1.0) + L"custom_page.png");
    ClickWidget(window, CCustomeView::ID_BACK);
    EXPECT_TRUE(BeginPageShown(window));
    EXPECT_TRUE(CustomPageShown(window, false));
    QuitInstaller(window);
    ExpectQuits();

    EXPECT_EQ(PageStory(run()), (std::vector<std::string>{"vSoftInstall", "vInstallPage", "action:0001:0005",
                                                         "vInstallPage", "pCancelInstall", "vSoftQuit"}));
    const auto pages = testing_support::Records(run().Telemetry(), "event", "vInstallPage");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Property(pages[0], "windows_name").asString(), Utf8(L"立即安装"));
    EXPECT_EQ(Property(pages[1], "windows_name").asString(), Utf8(L"自定义安装"));
    EXPECT_EQ(Property(pages[1], "is_reinstall").asBool(), false);
}


TEST_F(PageFlow, AgreementUntickedDisablesInstallAndCustomAndItsLinkOpensTheAgreement) {
    OpenedRecord opened;
    RecordingHttpHandler handler;
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitForColour(window, CBeginView::ID_HINT, kRed, false));

    ClickWidget(window, CBeginView::ID_CHECKBOX);
    EXPECT_TRUE(WaitForColour(window, CBeginView::ID_HINT, kRed));
    EXPECT_EQ(ColourAt(window, CBeginView::ID_INSTALL, 0.1, 0.5), kGrey);
    // Neither the grey install button nor the custom link leads anywhere.
    ClickWidget(window, CBeginView::ID_INSTALL);
    ClickWidget(window, CBeginView::ID_CUSTOM);
    Sleep(500);
    EXPECT_TRUE(BeginPageShown(window));
    EXPECT_EQ(ColourAt(window, CBeginView::ID_INSTALL, 0.1, 0.5), kGrey);
    Screenshot(window, ScreenshotFolder(1.0) + L"begin_page_agreement_unticked.png");

    ClickWidget(window, CBeginView::ID_CHECKBOX);
    EXPECT_TRUE(WaitForColour(window, CBeginView::ID_HINT, kRed, false));
    EXPECT_EQ(ColourAt(window, CBeginView::ID_INSTALL, 0.1, 0.5), kGreen);

    ClickWidget(window, CBeginView::ID_AGREEMENT);
    const auto lines = opened.Lines(10000);
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "opened_recorder.exe\thttp://www.brisol.example/user-agreement?_mid=";
    ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix);
    const std::string mid = lines[0].substr(prefix.size());
    EXPECT_EQ(mid.size(), 32u) << mid;

    QuitInstaller(window);
    ExpectQuits();
    EXPECT_EQ(PageStory(run()), (std::vector<std::string>{"vSoftInstall", "vInstallPage", "action:0001:0003",
                                                           "action:0001:0003", "action:0001:0004", "pCancelInstall",
                                                           "vSoftQuit"}));
    // The machine id of the address is the one the telemetry carries.
    EXPECT_EQ(run().Telemetry().front()["mid"].asString(), mid);
}

TEST_F(PageFlow, CloseOnTheBeginPageAsksAndOnlyConfirmQuits) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_CLOSE);
    HWND confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(OuterSize(confirmation).cx, 400);
    // Centred over the main window.
    const RECT main = ScreenRect(window), own = ScreenRect(confirmation);
    EXPECT_EQ(own.left, main.left + 100);
    EXPECT_EQ(own.top, main.top + 100);
    // A click beside the buttons (half a button's width left of "确认")
    // neither closes nor moves it.
    Click(confirmation, PageLayout::PointOf(WarnView::ID_CONFIRM, -0.5, 0.5));
    Sleep(300);
    EXPECT_EQ(ScreenRect(confirmation).left, own.left);
    EXPECT_TRUE(IsWindowVisible(confirmation));
    ClickWidget(confirmation, WarnView::ID_CANCEL);
    EXPECT_TRUE(WaitForNoWindow(L"BeginChildCloseWnd"));
    EXPECT_TRUE(run().Running());

    PressKeys(window, "alt+F4");
    confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    ClickWidget(confirmation, WarnView::ID_CLOSE);
    EXPECT_TRUE(WaitForNoWindow(L"BeginChildCloseWnd"));
    EXPECT_TRUE(run().Running());

    ClickWidget(window, CBeginView::ID_CLOSE);
    confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    ClickWidget(confirmation, WarnView::ID_CONFIRM);
    ExpectQuits();
    EXPECT_EQ(PageStory(run()),
              (std::vector<std::string>{"vSoftInstall", "vInstallPage", "action:0001:0001", "action:0005:0002",
                                        "action:0005:0002", "action:0001:0001", "action:0005:0001", "pCancelInstall",
                                        "vSoftQuit"}));
    const Json::Value cancel = LastEvent(run(), "pCancelInstall");
    EXPECT_EQ(Property(cancel, "windows_name").asString(), Utf8(L"立即安装"));
    EXPECT_EQ(Property(cancel, "is_reinstall").asBool(), false);
}

namespace {

std::wstring EditText(HWND edit) {
    wchar_t text[300] = {};
    SendMessageTimeoutW(edit, WM_GETTEXT, 300, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

// Types a path into the edit field and clicks the heading, which takes the
// focus from it and so applies the text.
void EnterPath(HWND window, HWND edit, const std::wstring& path) {
    Click(window, PageLayout::PointOf(CCustomeView::ID_EDIT, 0.5, 0.5));
    SendMessageTimeoutW(edit, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 5000, nullptr);
    TypeText(window, path);
    ClickWidget(window, CCustomeView::ID_HEADING);
}

}  // namespace

TEST_F(PageFlow, CustomPathsValidInvalidAndTooSmall) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    const std::wstring proposed = EditText(edit);
    EXPECT_NE(proposed.find(L"\\Brisol\\澄明数据恢复专家"), std::wstring::npos) << WideToUtf8(proposed);

    // A valid folder gets the product folders.
    EnterPath(window, edit, L"F:\\Tools");
    EXPECT_TRUE(WaitUntil([&] { return EditText(edit) == L"F:\\Tools\\Brisol\\澄明数据恢复专家"; }, 5000))
        << WideToUtf8(EditText(edit));
    // Invalid paths are refused: the field shows the path before.
    for (const wchar_t* invalid : {L"Tools", L"1:\\Tools", L"F:\\a\\\\b", L"F:\\a*b", L"F:\\a?b", L"FF:\\x"}) {
        EnterPath(window, edit, invalid);
        EXPECT_TRUE(WaitUntil([&] { return EditText(edit) == L"F:\\Tools\\Brisol\\澄明数据恢复专家"; }, 5000))
            << WideToUtf8(invalid) << " gave " << WideToUtf8(EditText(edit));
    }
    EXPECT_TRUE(WaitForColour(window, CCustomeView::ID_START, kGreen));
    EXPECT_TRUE(WaitForColour(window, CCustomeView::ID_WARNING, kRed, false));

    // The small test drive has less room than the package needs.
    EnterPath(window, edit, L"E:\\");
    EXPECT_TRUE(WaitUntil([&] { return EditText(edit) == L"E:\\Brisol\\澄明数据恢复专家"; }, 5000));
    EXPECT_TRUE(WaitForColour(window, CCustomeView::ID_WARNING, kRed));
    EXPECT_EQ(ColourAt(window, CCustomeView::ID_START, 0.1, 0.5), kGrey);
    Screenshot(window, ScreenshotFolder(1.0) + L"custom_page_too_small.png");
    ClickWidget(window, CCustomeView::ID_START);
    Sleep(500);
    EXPECT_TRUE(CustomPageShown(window));

    // Back on the begin page, its install button follows that folder.
    ClickWidget(window, CCustomeView::ID_BACK);
    EXPECT_TRUE(BeginPageShown(window));
    EXPECT_EQ(ColourAt(window, CBeginView::ID_INSTALL, 0.1, 0.5), kGrey);
    ClickWidget(window, CBeginView::ID_INSTALL);
    Sleep(500);
    EXPECT_TRUE(BeginPageShown(window));

    // Closing the custom page asks with the custom page's dialog.
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    ClickWidget(window, CCustomeView::ID_CLOSE);
    HWND confirmation = WaitForWindow(L"CustomeChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    ClickWidget(confirmation, WarnView::ID_CONFIRM);
    ExpectQuits();
    const auto story = PageStory(run());
    ASSERT_GE(story.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(story.end() - 3, story.end()),
              (std::vector<std::string>{"action:0006:0001", "pCancelInstall", "vSoftQuit"}));
    EXPECT_EQ(Property(LastEvent(run(), "pCancelInstall"), "windows_name").asString(), Utf8(L"自定义安装"));
}

TEST_F(PageFlow, BrowseForFolderTakesTheChosenFolder) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    const std::wstring before = EditText(edit);

    // Cancelled: nothing changes.
    ClickWidget(window, CCustomeView::ID_BROWSE);
    HWND browse = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (browse = FindWindowW(L"#32770", nullptr)) && IsWindowVisible(browse); },
                          10000));
    Screenshot(browse, ScreenshotFolder(1.0) + L"custom_page_browse.png");
    PressKeys(browse, "Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(browse) || !IsWindowVisible(browse); }, 10000));
    EXPECT_EQ(EditText(edit), before);

    // Picked: the first folder of the tree gets the product folders.
    ClickWidget(window, CCustomeView::ID_BROWSE);
    ASSERT_TRUE(WaitUntil([&] { return (browse = FindWindowW(L"#32770", nullptr)) && IsWindowVisible(browse); },
                          10000));
    PressKeys(browse, "Down Return");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(browse) || !IsWindowVisible(browse); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return EditText(edit) != before; }, 5000));
    const std::wstring chosen = EditText(edit);
    // The first folder under the desktop is the host's root, Z:.
    EXPECT_EQ(chosen, L"Z:\\Brisol\\澄明数据恢复专家") << WideToUtf8(chosen);

    // "My Computer" has no path: the error box, and the path stays.
    ClickWidget(window, CCustomeView::ID_BROWSE);
    ASSERT_TRUE(WaitUntil([&] { return (browse = FindWindowW(L"#32770", nullptr)) && IsWindowVisible(browse); },
                          10000));
    PressKeys(browse, "Down Down Down Return");
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowW(nullptr, L"路径选择错误")) && IsWindowVisible(box); }, 10000));
    Screenshot(box, ScreenshotFolder(1.0) + L"custom_page_browse_error.png");
    PressKeys(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000));
    EXPECT_EQ(EditText(edit), chosen);
    QuitInstaller(window);
    ExpectQuits();
}

namespace {

// Posts a message to the installer's main window from another process.
void PostFromHelper(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    EXPECT_EQ(RunProgram(Quoted(BinDir() + L"send_message.exe") + L" " + kMainWindowClass + L" " +
                             std::to_wstring(message) + L" " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam),
                         10000),
              0u);
}

}  // namespace

TEST_F(PageFlow, DownloadFailuresRetryTwiceThenTheManualDownloadEndsTheInstaller) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_INSTALL);
    HWND dialog = WaitForWindow(L"ProgressChildCloseWnd");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OuterSize(dialog).cx, 400);
    EXPECT_EQ(OuterSize(dialog).cy, 200);
    ClickWidget(dialog, ErrorView::ID_RETRY_NOW);  // 立即重试
    // Once the click is recorded that dialog is hidden; the next one comes.
    ASSERT_TRUE(run().WaitForStoryEntry("action:0007:0001", 1));
    dialog = WaitForWindow(L"ProgressChildCloseWnd");
    ASSERT_NE(dialog, nullptr);
    ClickWidget(dialog, ErrorView::ID_RETRY_NOW);
    HWND reminder = WaitForWindow(L"ProgressDReminderWnd");
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(run().Running());
    ClickWidget(reminder, DownloadReminderView::ID_CONFIRM);  // 确认
    ExpectQuits();
    EXPECT_EQ(PageStory(run()),
              (std::vector<std::string>{"vSoftInstall", "vInstallPage", "pConfirmInstall", "action:0001:0002",
                                        "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadError",
                                        "vSoftDownloadResult", "action:0007:0001",
                                        "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadError",
                                        "vSoftDownloadResult", "action:0007:0001",
                                        "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadError",
                                        "vSoftDownloadResult", "action:0010:0001", "vSoftQuit"}));
    EXPECT_EQ(Property(LastEvent(run(), "pConfirmInstall"), "confirm_entrance").asString(), Utf8(L"立即安装"));
}

TEST_F(PageFlow, SetupFailuresReportedDuringADialogAreHandledAfterIt) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_INSTALL);
    HWND dialog = WaitForWindow(L"ProgressChildCloseWnd");
    ASSERT_NE(dialog, nullptr);
    // The runner's report arrives while the download's dialog runs: it is
    // kept and opens the setup's dialog after this one.
    for (int failure = 1; failure <= 3; ++failure) {
        PostFromHelper(MSG_SETUP_FAILED);
        ClickWidget(dialog, ErrorView::ID_RETRY_LATER);  // 稍后重试
        ASSERT_TRUE(run().WaitForStoryEntry(failure == 1 ? "action:0007:0002" : "action:0008:0002",
                                            failure == 1 ? 1 : failure - 1));
        if (failure < 3) {
            dialog = WaitForWindow(L"ProgressChildCloseWnd");
            ASSERT_NE(dialog, nullptr) << failure;
        }
    }
    HWND reminder = WaitForWindow(L"ProgressIReminderWnd");
    ASSERT_NE(reminder, nullptr);
    ClickWidget(reminder, InstallReminderView::ID_CANCEL);  // 取消
    ExpectQuits();
    const auto story = PageStory(run());
    ASSERT_GE(story.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(story.end() - 5, story.end()),
              (std::vector<std::string>{"action:0007:0002", "action:0008:0002", "action:0008:0002", "action:0011:0002",
                                        "vSoftQuit"}));
}

TEST_F(PageFlow, SecondStartBringsTheWindowForwardAlsoAfterADialog) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    const auto topmost = [&] { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    EXPECT_FALSE(topmost());  // the click dropped it

    const auto secondStart = [] {
        DWORD code = 99;
        HANDLE second = StartProcess(Quoted(BinDir() + settings::kInstallerNameW + L".exe"));
        EXPECT_NE(second, nullptr);
        EXPECT_TRUE(WaitForExit(second, 30000, &code));
        CloseHandle(second);
        EXPECT_EQ(code, 0u);
    };
    secondStart();
    EXPECT_TRUE(WaitUntil(topmost, 5000));
    EXPECT_TRUE(CustomPageShown(window));

    // While the cancel confirmation runs, the activation waits for its end.
    ClickWidget(window, CCustomeView::ID_CLOSE);
    HWND confirmation = WaitForWindow(L"CustomeChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_FALSE(topmost());
    secondStart();
    Sleep(300);
    EXPECT_FALSE(topmost());
    ClickWidget(confirmation, WarnView::ID_CANCEL);
    EXPECT_TRUE(WaitUntil(topmost, 5000));
    EXPECT_TRUE(CustomPageShown(window));
    QuitInstaller(window);
    ExpectQuits();
}

namespace {

// The product installed: the uninstall key names program, by default the
// recording program, whose version resource says 3.1.3.177.
void InstallRecordingProduct(const std::wstring& program = RecordingProgram()) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                   static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The demo product (its version resource says the demo version), which
// shows a window of its own once started.
std::wstring DemoProduct() { return BinDir() + L"demo_product.exe"; }

// Whether the started product shows its window to the person.
bool ProductWindowShown() { return WaitForWindow(demo::kProductWindowClass, 10000) != nullptr; }

}  // namespace

TEST_F(PageFlow, ReinstallPageInstallGrowsTheWindowToTheBeginPage) {
    InstallRecordingProduct();
    auto server = PackageServer("3.1.3.177");
    ASSERT_TRUE(server->ready());
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return OuterSize(window).cx == 400 && OuterSize(window).cy == 200; }, 5000));
    EXPECT_TRUE(WaitForColour(window, CReminderView::ID_INSTALL, kGreen));
    ClickWidget(window, CReminderView::ID_INSTALL);
    // Resized, then moved: centred on the work area again.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT centred{work.right / 2 - 300, work.bottom / 2 - 200, work.right / 2 + 300, work.bottom / 2 + 200};
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT now = ScreenRect(window);
            return EqualRect(&centred, &now) != FALSE;
        },
        5000));
    EXPECT_TRUE(BeginPageShown(window));
    QuitInstaller(window);
    ExpectQuits();
    EXPECT_EQ(PageStory(run()), (std::vector<std::string>{"vSoftInstall", "vReInstall", "vInstallPage",
                                                           "vReInstallOpera", "vInstallPage", "pCancelInstall",
                                                           "vSoftQuit"}));
    const auto pages = testing_support::Records(run().Telemetry(), "event", "vInstallPage");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Property(pages[0], "windows_name").asString(), Utf8(L"覆盖安装"));
    EXPECT_EQ(Property(pages[0], "is_reinstall").asBool(), true);
    EXPECT_EQ(Property(LastEvent(run(), "vReInstallOpera"), "event_name").asString(), Utf8(L"直接安装"));
    EXPECT_EQ(Property(LastEvent(run(), "vSoftInstall"), "is_first_install").asBool(), false);
}

TEST_F(PageFlow, ReinstallPageOpenStartsTheInstalledProgramShownAndQuits) {
    InstallRecordingProduct(DemoProduct());
    auto server = PackageServer("3.1.2.9");
    ASSERT_TRUE(server->ready());
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return OuterSize(window).cx == 400; }, 5000));
    EXPECT_TRUE(WaitForColour(window, CReminderView::ID_INSTALL, kGreen));
    ClickWidget(window, CReminderView::ID_OPEN);
    ExpectQuits();
    EXPECT_TRUE(ProductWindowShown()) << "打开 started the installed product where the person sees it";
    EXPECT_EQ(Property(LastEvent(run(), "vReInstallOpera"), "event_name").asString(), Utf8(L"打开软件"));
}

TEST_F(PageFlow, FinishedPageReportsTheResultAndUseNowStartsTheProgramShown) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    // The setup program has installed the product; the progress page asks
    // for the finished page.
    InstallRecordingProduct(DemoProduct());
    PostFromHelper(MSG_SHOW_PAGE, PAGE_FINISHED);
    // The switch reports the result; the page that asked repaints.
    EXPECT_TRUE(run().WaitForEvent("vSoftInstallResult"));
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_TRUE(WaitForColour(window, CFinishedView::ID_USE_NOW, kGreen));
    EXPECT_TRUE(BeginPageShown(window, false));
    ClickWidget(window, CFinishedView::ID_USE_NOW);  // 立即体验
    ExpectQuits();
    EXPECT_TRUE(ProductWindowShown()) << "立即体验 started the installed product where the person sees it";
    const Json::Value result = LastEvent(run(), "vSoftInstallResult");
    EXPECT_EQ(Property(result, "install_status").asString(), Utf8(L"安装成功"));
    EXPECT_EQ(Property(result, "install_type").asString(), Utf8(L"安装器"));
    EXPECT_EQ(Property(result, "soft_package_name").asString(), settings::kInstallerName);
    EXPECT_EQ(Property(result, "is_first_install").asBool(), true);
    EXPECT_EQ(Property(result, "is_reinstall").asBool(), false);
    const auto story = PageStory(run());
    EXPECT_EQ(std::vector<std::string>(story.end() - 4, story.end()),
              (std::vector<std::string>{"vSoftInstallResult", "pImmediateUse", "action:0004:0002", "vSoftQuit"}));
}

TEST_F(PageFlow, LeavingTheProgrammeStopsTelemetryAndRejoiningRestartsIt) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(LeaveTheProgramme(window));
    // Nothing is reported while the user is out of the programme.
    ClickWidget(window, CCustomeView::ID_BACK);
    ASSERT_TRUE(BeginPageShown(window));
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    ClickWidget(window, CCustomeView::ID_PLAN);
    ASSERT_TRUE(run().WaitForStoryEntry("vJoinPlan", 2));
    QuitInstaller(window);
    ExpectQuits();
    EXPECT_EQ(PageStory(run()),
              (std::vector<std::string>{"vSoftInstall", "vInstallPage", "action:0001:0005", "vInstallPage", "vJoinPlan",
                                        "vJoinPlan", "pCancelInstall", "vSoftQuit"}));
    const auto plans = testing_support::Records(run().Telemetry(), "event", "vJoinPlan");
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(Property(plans[0], "choose_join_plan").asBool(), false);
    EXPECT_EQ(Property(plans[1], "choose_join_plan").asBool(), true);
}

TEST_F(PageFlow, TheAgreementLinkCarriesNoMachineIdAfterTheUserLeftTheProgramme) {
    OpenedRecord opened;
    RecordingHttpHandler handler;
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(LeaveTheProgramme(window));
    ClickWidget(window, CCustomeView::ID_BACK);
    ASSERT_TRUE(BeginPageShown(window));
    ClickWidget(window, CBeginView::ID_AGREEMENT);
    ASSERT_EQ(opened.Lines(10000).size(), 1u);
    // Back in the programme, the link names the machine again.
    ClickWidget(window, CBeginView::ID_CUSTOM);
    ASSERT_TRUE(CustomPageShown(window));
    ClickWidget(window, CCustomeView::ID_PLAN);
    ASSERT_TRUE(run().WaitForStoryEntry("vJoinPlan", 2));
    ClickWidget(window, CCustomeView::ID_BACK);
    ASSERT_TRUE(BeginPageShown(window));
    ClickWidget(window, CBeginView::ID_AGREEMENT);
    ASSERT_TRUE(WaitUntil([&] { return opened.Lines(0).size() >= 2; }, 10000));
    const auto lines = opened.Lines(0);
    ASSERT_EQ(lines.size(), 2u);
    const std::string address = "opened_recorder.exe\thttp://www.brisol.example/user-agreement?_mid=";
    EXPECT_EQ(lines[0], address) << "no machine id while out of the programme";
    ASSERT_EQ(lines[1].substr(0, address.size()), address);
    EXPECT_EQ(lines[1].size(), address.size() + 32) << lines[1];
    QuitInstaller(window);
    ExpectQuits();
}

TEST_F(PageFlow, AltF4OnTheReinstallPageQuitsAsItsCloseButton) {
    InstallRecordingProduct();
    auto server = PackageServer("3.1.3.177");
    ASSERT_TRUE(server->ready());
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return OuterSize(window).cx == 400; }, 5000));
    PressKeys(window, "alt+F4");
    ExpectQuits();
    EXPECT_EQ(Property(LastEvent(run(), "vReInstallOpera"), "event_name").asString(), Utf8(L"关闭"));
}

TEST_F(PageFlow, AltF4OnADialogAnswersAsItsSecondButton) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_CLOSE);
    HWND confirmation = WaitForWindow(L"BeginChildCloseWnd");
    ASSERT_NE(confirmation, nullptr);
    PressKeys(confirmation, "alt+F4");
    EXPECT_TRUE(WaitForNoWindow(L"BeginChildCloseWnd"));
    ASSERT_TRUE(run().WaitForStoryEntry("action:0005:0002", 1));
    // The installer goes on: its page answers clicks again.
    ClickWidget(window, CBeginView::ID_INSTALL);
    HWND error = WaitForWindow(L"ProgressChildCloseWnd");
    ASSERT_NE(error, nullptr);
    PressKeys(error, "alt+F4");
    // "稍后重试": back to the begin page.
    ASSERT_TRUE(run().WaitForStoryEntry("action:0007:0002", 1));
    EXPECT_TRUE(BeginPageShown(window));
    QuitInstaller(window);
    ExpectQuits();
}

TEST_F(PageFlow, ClosingTheWindowDoesNothingOnTheProgressPage) {
    HWND window = Start();
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_INSTALL);
    HWND error = WaitForWindow(L"ProgressChildCloseWnd");
    ASSERT_NE(error, nullptr);
    // A close sent to the main window (as the taskbar's close does) reaches
    // it even while the dialog's loop runs: the progress page stays.
    EXPECT_EQ(RunProgram(Quoted(BinDir() + L"send_message.exe") + L" " + kMainWindowClass + L" " +
                             std::to_wstring(WM_CLOSE) + L" 0 0 send",
                         10000),
              0u);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(run().Running());
    ClickWidget(error, ErrorView::ID_RETRY_LATER);  // 稍后重试
    EXPECT_TRUE(BeginPageShown(window));
    QuitInstaller(window);
    ExpectQuits();
}

namespace {

// The progress page shows its bar's grey track.
bool ProgressPageShown(HWND window) { return WaitForColour(window, CProgressView::ID_BAR, 0xEEEEEE); }

// A real install whose download takes its time (the file server's rate):
// the progress page stays on show while it runs.
using ProgressPageFlow = testing_support::InstallFlowTest;

}  // namespace

TEST_F(ProgressPageFlow, AltF4KeepsTheWindowAndTheProgressPage) {
    // Each range of the 1.2 MB program takes about four seconds.
    Json::Value tuning;
    tuning["rate"] = 150000;
    Serve(L"demo_setup", true, tuning);
    InstallerRun run;
    HWND window = testing_support::WaitForDrawnPage(run);
    ASSERT_NE(window, nullptr);
    ClickWidget(window, CBeginView::ID_INSTALL);
    ASSERT_TRUE(ProgressPageShown(window));
    // In the download: a key pressed while the setup program runs reaches
    // the window only later (see the note at the finished page's key).
    ASSERT_TRUE(testing_support::Records(run.Telemetry(), "event", "vSoftInstallStart").empty())
        << testing_support::StoryText(run);
    PressKeys(window, "alt+F4");
    Sleep(300);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(ProgressPageShown(window));
    EXPECT_TRUE(testing_support::Records(run.Telemetry(), "event", "vSoftInstallResult").empty())
        << "the setup ended before the key was checked: " << testing_support::StoryText(run);

    // The same key reaches the finished page, which it closes (no event).
    ASSERT_TRUE(run.WaitForEvent("vSoftInstallResult", 90000)) << testing_support::StoryText(run);
    EXPECT_TRUE(WaitForColour(window, CFinishedView::ID_USE_NOW, kGreen));
    // Keys reach only the active window, and the setup program's run takes
    // the activation: a key pressed meanwhile waits and acts once the
    // window is active again. Wine lets a test program give it back.
    SetForegroundWindow(window);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, 5000));
    PressKeys(window, "alt+F4");
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    const std::vector<std::string> expected = {"pConfirmInstall", "vSoftInstallStart", "vSoftInstallResult",
                                               "pCloseStartPage", "pImmediateUse", "vSoftQuit"};
    EXPECT_EQ(testing_support::StoryOf(run, expected),
              (std::vector<std::string>{"pConfirmInstall", "vSoftInstallStart", "vSoftInstallResult", "vSoftQuit"}));
}
