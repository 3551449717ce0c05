// Pictures of every page and dialog of the real installer, at scale 1.0
// and at a display factor of 1.5 (the prefix's LogPixels set to 144 for the
// run), reached through the flow by real clicks at positions the layout
// computes at that scale. Saved under the build tree's screenshots\<scale>\
// as gallery_*.png; tools/docs/renew_page_pictures.sh copies the 1.0 ones
// into docs/.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/single_instance.h"
#include "build_settings.h"
#include "support/gui_driver.h"
#include "support/peer_fixture.h"
#include "package/app_info.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

constexpr unsigned kGreen = 0x06B663, kRed = 0xFF4D4F, kDark = 0x1A1A1A, kMessageGrey = 0x666666;
// One line of the small windows' 14-pixel message text, rounded up.
constexpr int kMessageLineHeight = 17;

class PageGallery : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        ASSERT_TRUE(InTestHarness());
        // No setup program remembered: the progress page's downloads fail
        // and open their dialogs.
        testing_support::ForgetEarlierInstalls();
    }
    void TearDown() override {
        logPixels_.reset();
        testing_support::CloseProductAndForgetInstalls();
    }

    double scale() const { return GetParam(); }
    int Scaled(int designPixels) const { return static_cast<int>(designPixels * scale() + 0.5); }
    // Where a widget is at this scale.
    template <typename Id>
    RECT Rect(Id widget) const {
        return PageLayout::RectOf(widget, scale());
    }
    template <typename Id>
    POINT Centre(Id widget) const {
        return PageLayout::CentreOf(widget, scale());
    }

    // A picture of the window once it shows what it should: pixels of rgb
    // in a rectangle of its client area.
    void Picture(HWND window, const RECT& client, unsigned rgb, const wchar_t* name) {
        ASSERT_NE(window, nullptr) << WideToUtf8(name);
        const std::wstring path = ScreenshotFolder(scale()) + L"gallery_" + name + L".png";
        EXPECT_TRUE(WaitUntil(
            [&] {
                Screenshot shot(window, path);
                return shot.Contains(client, rgb);
            },
            8000))
            << WideToUtf8(name);
    }

    // Starts an installer and waits for its window with the given size.
    HWND Start(InstallerRun& run, int designWidth, int designHeight) {
        HWND window = run.WaitForMainWindow();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(WaitUntil(
            [&] {
                const SIZE size = OuterSize(window);
                return size.cx == Scaled(designWidth) && size.cy == Scaled(designHeight);
            },
            8000));
        return window;
    }

    // The message of a small window wraps: its lower part, below the first
    // line, shows text of the message colour.
    void ExpectWrapped(HWND window, const RECT& message, const wchar_t* name) {
        RECT below = message;
        below.top += Scaled(kMessageLineHeight);
        ASSERT_LT(below.top, below.bottom) << WideToUtf8(name);
        Screenshot shot(window, ScreenshotFolder(scale()) + L"probe.png");
        EXPECT_TRUE(shot.Contains(below, kMessageGrey, 8)) << WideToUtf8(name) << ": no second line";
    }

    std::unique_ptr<ScopedLogPixels> logPixels_;
};

}  // namespace

TEST_P(PageGallery, EveryPageAndDialog) {
    logPixels_ = std::make_unique<ScopedLogPixels>(static_cast<DWORD>(96 * scale() + 0.5));
    {
        // The reinstall page: installed 3.1.3.177, offered the same.
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        const std::wstring program = RecordingProgram();
        RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                       static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        auto server = PackageServer("3.1.3.177");
        ASSERT_TRUE(server->ready());
        // The first page waits at most 2 s for the package answer; on a
        // loaded machine a start may miss it and show the begin page.
        std::unique_ptr<InstallerRun> attempt;
        HWND window = nullptr;
        for (int start = 0; start < 3 && !window; ++start) {
            attempt = std::make_unique<InstallerRun>();
            HWND shown = attempt->WaitForMainWindow();
            ASSERT_NE(shown, nullptr);
            if (WaitUntil([&] { return OuterSize(shown).cx == Scaled(400); }, 5000)) {
                window = shown;
            } else {
                QuitInstaller(shown);
                attempt->WaitForExit(20000);
            }
        }
        ASSERT_NE(window, nullptr) << "no start showed the reinstall page";
        InstallerRun& run = *attempt;
        Picture(window, Rect(CReminderView::ID_INSTALL), kGreen, L"reinstall");
        ExpectWrapped(window, Rect(CReminderView::ID_MESSAGE), L"reinstall");
        Click(window, Centre(CReminderView::ID_CLOSE));
        EXPECT_TRUE(run.WaitForExit(20000));
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    {
        InstallerRun run;
        HWND window = Start(run, 600, 400);
        Picture(window, Rect(CBeginView::ID_INSTALL), kGreen, L"begin");
        Click(window, Centre(CBeginView::ID_CHECKBOX));  // untick the agreement
        Picture(window, Rect(CBeginView::ID_HINT), kRed, L"begin_agreement_unticked");
        Click(window, Centre(CBeginView::ID_CHECKBOX));
        Click(window, Centre(CBeginView::ID_CLOSE));
        HWND confirmation = WaitForWindow(L"BeginChildCloseWnd");
        Picture(confirmation, Rect(WarnView::ID_CANCEL), kGreen, L"dialog_cancel_confirmation");
        ExpectWrapped(confirmation, Rect(WarnView::ID_MESSAGE), L"dialog_cancel_confirmation");
        Click(confirmation, Centre(WarnView::ID_CANCEL));  // 取消
        WaitForNoWindow(L"BeginChildCloseWnd");
        Click(window, Centre(CBeginView::ID_CUSTOM));
        Picture(window, Rect(CCustomeView::ID_HEADING), kDark, L"custom");

        // The progress page, with the error dialog its failed start opens.
        Click(window, Centre(CCustomeView::ID_START));
        HWND error = WaitForWindow(L"ProgressChildCloseWnd");
        Picture(error, Rect(ErrorView::ID_RETRY_LATER), kGreen, L"dialog_error");
        ExpectWrapped(error, Rect(ErrorView::ID_MESSAGE), L"dialog_error");
        // The bar's grey track anywhere in the window.
        RECT client{};
        GetClientRect(window, &client);
        Picture(window, client, 0xEEEEEE, L"progress_with_error_dialog");
        Click(error, Centre(ErrorView::ID_RETRY_NOW));  // retry
        EXPECT_TRUE(run.WaitForStoryEntry("action:0007:0001", 1));
        error = WaitForWindow(L"ProgressChildCloseWnd");
        Click(error, Centre(ErrorView::ID_RETRY_NOW));
        HWND manual = WaitForWindow(L"ProgressDReminderWnd");
        Picture(manual, Rect(DownloadReminderView::ID_CANCEL), kGreen, L"dialog_manual_download");
        ExpectWrapped(manual, Rect(DownloadReminderView::ID_MESSAGE), L"dialog_manual_download");
        Click(manual, Centre(DownloadReminderView::ID_CANCEL));  // 取消
        EXPECT_TRUE(run.WaitForExit(20000));
    }
    {
        // Three failed setup runs: the manual install dialog.
        InstallerRun run;
        HWND window = Start(run, 600, 400);
        Click(window, Centre(CBeginView::ID_INSTALL));
        HWND error = WaitForWindow(L"ProgressChildCloseWnd");
        for (int failure = 0; failure < 3; ++failure) {
            PostMessageW(window, MSG_SETUP_FAILED, 0, 0);
            Click(error, Centre(ErrorView::ID_RETRY_LATER));
            EXPECT_TRUE(run.WaitForStoryEntry(failure == 0 ? "action:0007:0002" : "action:0008:0002",
                                              failure == 0 ? 1 : failure));
            if (failure < 2) error = WaitForWindow(L"ProgressChildCloseWnd");
        }
        HWND manual = WaitForWindow(L"ProgressIReminderWnd");
        Picture(manual, Rect(InstallReminderView::ID_CANCEL), kGreen, L"dialog_manual_install");
        ExpectWrapped(manual, Rect(InstallReminderView::ID_MESSAGE), L"dialog_manual_install");
        Click(manual, Centre(InstallReminderView::ID_CANCEL));
        EXPECT_TRUE(run.WaitForExit(20000));
    }
    {
        // The finished page, asked for as the progress page does.
        InstallerRun run;
        HWND window = Start(run, 600, 400);
        PostMessageW(window, MSG_SHOW_PAGE, PAGE_FINISHED, 0);
        // The switch reports the result; the page that asked repaints.
        EXPECT_TRUE(run.WaitForEvent("vSoftInstallResult"));
        InvalidateRect(window, nullptr, TRUE);
        Picture(window, Rect(CFinishedView::ID_TITLE), kDark, L"finished");
        EXPECT_FALSE(Screenshot(window, ScreenshotFolder(scale()) + L"probe.png").Contains(Rect(CBeginView::ID_WARNING), kRed));
        Click(window, Centre(CFinishedView::ID_CLOSE));
        EXPECT_TRUE(run.WaitForExit(20000));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PageGallery, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 1.0 ? std::string("Scale10") : std::string("Scale15");
                         });
