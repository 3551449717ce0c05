// The setup side of the install on the real installer under Wine, driven
// by clicks at the positions the real layouts compute: setup programs that
// fail or cannot start, the retries and the manual install; hiding the
// window to the notification area while the setup program runs and
// bringing it back. What is checked is what the person and the peers see:
// the dialogs, the pixels of the page, the telemetry of the run in order,
// the command lines the setup program recorded.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "pages/progress_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::WaitUntil;

namespace {

constexpr unsigned kGreen = 0x06B663;

using InstallSetupFlow = InstallFlowTest;

void ClickInstallNow(HWND window) {
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
}

std::vector<std::string> ErrorStatuses(const InstallerRun& run) {
    std::vector<std::string> statuses;
    for (const Json::Value& event : testing_support::Records(run.Telemetry(), "event", "vSoftInstallError")) {
        statuses.push_back(testing_support::Property(event, "error_status").asString());
    }
    return statuses;
}

// The percent the progress bar shows: its green share along its middle.
int ShownPercent(HWND window) {
    const RECT bar = PageLayout::RectOf(CProgressView::ID_BAR);
    Screenshot shot(window, ScreenshotFolder(1.0) + L"progress_restored_from_tray.png");
    const int y = (bar.top + bar.bottom) / 2;
    int green = 0;
    for (int x = bar.left; x < bar.right; ++x) {
        if (shot.Contains(RECT{x, y, x + 1, y + 1}, kGreen)) ++green;
    }
    const int width = bar.right - bar.left;
    return (green * 100 + width / 2) / width;
}

TEST_F(InstallSetupFlow, FailedSetupsRetryTwiceThenTheManualInstallEndsTheInstaller) {
    const struct {
        const wchar_t* variant;
        // Removed from outside while the first error dialog is up: the
        // downloader's hold denies deletion to programs of the system, not
        // to whatever acts below it (here the host). The retries run the
        // installer's own copy of the checked file all the same; only the
        // manual install, which opens the download, has nothing left.
        bool removedAfterFirst;
        std::vector<std::string> statuses;
    } cases[] = {
        {L"demo_setup_fail2", false, {"2", "2", "2"}},
        {L"demo_setup_crash", false, {"3221225477", "3221225477", "3221225477"}},
        {L"demo_setup_fail2", true, {"2", "2", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.variant) + (c.removedAfterFirst ? " removed" : ""));
        DeleteDirectoryTree(Telmar());
        Serve(c.variant);
        InstallerRun run;
        HWND window = WaitForDrawnPage(run);
        ASSERT_NE(window, nullptr);
        ClickInstallNow(window);
        std::wstring setup;
        for (size_t failure = 1; failure <= 3; ++failure) {
            ASSERT_TRUE(WaitUntil([&] { return ErrorStatuses(run).size() >= failure; }, 30000))
                << failure << ": " << StoryText(run);
            if (failure == 3) break;
            if (failure == 1) {
                FileFinderPtr found = FindFirstEntry(Telmar(), L"*.exe");
                ASSERT_NE(found, nullptr);
                setup = EntryPath(found.get());
            }
            if (failure == 1 && c.removedAfterFirst) {
                EXPECT_FALSE(DeleteFileW(setup.c_str())) << "the downloader holds the checked file";
                ASSERT_TRUE(testing_support::RemoveFromOutside(setup));
            }
            ASSERT_TRUE(ClickDialogButton(L"ProgressChildCloseWnd", ErrorView::ID_RETRY_NOW)) << failure;
            ASSERT_TRUE(run.WaitForStoryEntry("action:0008:0001", failure));
        }
        // The third failure: the manual install, whose "确认" runs the
        // setup program with its own user interface.
        ASSERT_TRUE(
            ClickDialogButton(L"ProgressIReminderWnd",
                              c.removedAfterFirst ? InstallReminderView::ID_CANCEL : InstallReminderView::ID_CONFIRM));
        DWORD code = 99;
        EXPECT_TRUE(run.WaitForExit(10000, &code));
        EXPECT_EQ(code, 0u);

        EXPECT_EQ(ErrorStatuses(run), c.statuses);
        const std::string manual = c.removedAfterFirst ? "action:0011:0002" : "action:0011:0001";
        const std::vector<std::string> expected = {
            "vSoftDownloadResult", "vSoftInstallStart", "vSoftInstallError", "action:0008:0001",
            "vSoftInstallStart",   "vSoftInstallError", "action:0008:0001", "vSoftInstallStart",
            "vSoftInstallError",   manual,              "vSoftQuit"};
        EXPECT_EQ(StoryOf(run, {"vSoftDownloadResult", "vSoftInstallStart", "vSoftInstallError", "action:0008:0001",
                                "action:0011:0001", "action:0011:0002", "vSoftQuit"}),
                  expected)
            << "one download, three starts of its file";
        EXPECT_FALSE(testing_support::UninstallKeyExists());

        // The runs the setup program recorded: the silent ones, then the
        // manual install's of the same file without switches.
        const size_t silentRuns = 3;
        const size_t runs = c.removedAfterFirst ? 3 : 4;
        std::vector<std::string> lines;
        EXPECT_TRUE(WaitUntil([&] { return (lines = SetupCommandLines()).size() >= runs; }, 10000));
        ASSERT_EQ(lines.size(), runs);
        for (size_t i = 0; i < silentRuns; ++i) EXPECT_NE(lines[i].find(" /SILENT /VERYSILENT "), std::string::npos);
        if (!c.removedAfterFirst) {
            EXPECT_EQ(lines.back().find('"' + WideToUtf8(setup) + '"'), 0u) << lines.back();
            EXPECT_EQ(lines.back().find("/SILENT"), std::string::npos) << lines.back();
        }
    }
}

// The install-now flow up to the setup program's start, then the hide link.
// The setup program runs until the flow lets it go on.
class InstallTrayFlow : public InstallFlowTest {
protected:
    void SetUp() override {
        InstallFlowTest::SetUp();
        Serve(L"demo_setup_held");
    }

    // Starts the installer, installs now and hides the window once the
    // setup program runs; nullptr when a step failed.
    HWND HideWhenTheSetupRuns() {
        run_ = std::make_unique<InstallerRun>();
        HWND window = WaitForDrawnPage(run());
        if (window == nullptr) return nullptr;
        ClickInstallNow(window);
        // The setup program records its command line first thing.
        if (!WaitUntil([] { return !SetupCommandLines().empty(); }, 30000)) return nullptr;
        setupSeenMs_ = GetTickCount64();
        Click(window, PageLayout::CentreOf(CProgressView::ID_HIDE));
        if (!WaitUntil([&] { return !IsWindowVisible(window); }, 5000)) return nullptr;
        return window;
    }

    // Lets the setup program go on to its end.
    void ExpectFinishedPageAndQuit(HWND window) {
        hold_.Release();
        ASSERT_TRUE(run().WaitForEvent("vSoftInstallResult", 30000)) << StoryText(run());
        EXPECT_TRUE(testing_support::UninstallKeyExists());
        EXPECT_TRUE(WaitUntil(
            [&] {
                Screenshot shot(window, ScreenshotFolder(1.0) + L"probe.png");
                return IsWindowVisible(window) && shot.Contains(PageLayout::RectOf(CFinishedView::ID_USE_NOW), kGreen);
            },
            8000))
            << "the finished page on show";
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 99;
        EXPECT_TRUE(run().WaitForExit(10000, &code));
        EXPECT_EQ(code, 0u);
    }

    InstallerRun& run() { return *run_; }
    // Milliseconds since the setup program was seen running.
    ULONGLONG SinceSetupSeen() const { return GetTickCount64() - setupSeenMs_; }

private:
    SetupHold hold_;
    std::unique_ptr<InstallerRun> run_;
    ULONGLONG setupSeenMs_ = 0;
};

// Brought back by a click on the notification icon while the setup program
// still runs: the bar shows the runner's percent of now.
TEST_F(InstallTrayFlow, RestoredDuringTheSetupThePageShowsTheRunnersPercent) {
    HWND window = HideWhenTheSetupRuns();
    ASSERT_NE(window, nullptr) << StoryText(run());
    // Past the setup program's first second (hiding itself may take a while).
    const ULONGLONG since = SinceSetupSeen();
    if (since < 1100) Sleep(static_cast<DWORD>(1100 - since));
    ASSERT_FALSE(testing_support::UninstallKeyExists()) << "the setup program still runs";
    PostToMainWindow(MSG_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    // Shown for the system at once, on the screen a moment later.
    ASSERT_EQ(WaitForDrawnPage(run()), window);
    ASSERT_FALSE(run().WaitForEvent("vSoftInstallResult", 0)) << "restored before the setup program ended";
    // 80 when the setup program started, one more each second since. The
    // first pictures after the restore may not hold the bar yet.
    int shown = 0;
    EXPECT_TRUE(WaitUntil([&] { return (shown = ShownPercent(window)) >= 80; }, 5000)) << shown;
    EXPECT_GE(shown, 81) << "the percent of now, not the one before hiding";
    EXPECT_LE(shown, 99);
    ExpectFinishedPageAndQuit(window);
    EXPECT_EQ(StoryOf(run(), {"vSoftInstallStart", "action:0003:0001", "action:0003:0002", "vSoftInstallResult"}),
              (std::vector<std::string>{"vSoftInstallStart", "action:0003:0001", "action:0003:0002",
                                        "vSoftInstallResult"}));
}

// Hidden until the setup program ended: the finish brings the window back
// with the finished page (and takes the icon away).
TEST_F(InstallTrayFlow, HiddenUntilTheSetupEndedTheFinishedPageComesBack) {
    HWND window = HideWhenTheSetupRuns();
    ASSERT_NE(window, nullptr) << StoryText(run());
    ExpectFinishedPageAndQuit(window);
    EXPECT_EQ(StoryOf(run(), {"vSoftInstallStart", "action:0003:0001", "action:0003:0002", "vSoftInstallResult"}),
              (std::vector<std::string>{"vSoftInstallStart", "action:0003:0001", "vSoftInstallResult"}));
}

}  // namespace
