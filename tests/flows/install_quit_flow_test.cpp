// The ways a person ends the installer from the progress page, on the real
// installer under Wine, in the download phase and in the setup phase: the
// failure dialogs' "稍后重试" back to the begin page and its confirmed
// close, and the reminder dialog after the third failure of a kind. The
// installer must be gone within a second of the last dialog's click, by
// its normal quit path (its workers stopped first, "vSoftQuit" last), its
// work folder deleted and nothing of it left running but the setup program
// it started. A second start meanwhile only brings the window forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/single_instance.h"
#include "build_settings.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/dialogs.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::WaitUntil;

namespace {

// The work folder the run made: the one that is new since before.
std::wstring NewWorkFolder(const std::vector<std::wstring>& before) {
    for (const std::wstring& folder : WorkFolders()) {
        if (std::find(before.begin(), before.end(), folder) == before.end()) return folder;
    }
    return L"";
}

// A second start while the page is up: the new process finds the first,
// brings it forward and ends.
void SecondStart() {
    DWORD code = 99;
    HANDLE second = testing_support::StartProcess(testing_support::Quoted(BinDir() + settings::kInstallerNameW + L".exe"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(testing_support::WaitForExit(second, 30000, &code));
    CloseHandle(second);
    EXPECT_EQ(code, 0u);
}

class InstallQuitFlow : public InstallFlowTest {
protected:
    // Starts the installer and clicks "立即安装".
    HWND StartAndInstall() {
        const std::vector<std::wstring> before = WorkFolders();
        run_ = std::make_unique<InstallerRun>();
        HWND window = WaitForDrawnPage(*run_);
        if (window == nullptr) return nullptr;
        workFolder_ = NewWorkFolder(before);
        EXPECT_FALSE(workFolder_.empty()) << "the run's work folder";
        Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
        return window;
    }

    // The last click (returns once the button was released and the dialog
    // went) must end the installer within a second.
    void ExpectEndsWithinASecondOf(const std::function<bool()>& lastClick,
                                   const std::vector<std::wstring>& leftRunning = {}) {
        ASSERT_TRUE(lastClick()) << StoryText(*run_);
        EXPECT_TRUE(run_->WaitForExit(1000)) << "still running a second after the last dialog";
        ExpectEndedCleanly(leftRunning);
    }

    // Ended by its quit path, with nothing of it left but leftRunning.
    void ExpectEndedCleanly(const std::vector<std::wstring>& leftRunning) {
        DWORD code = 99;
        ASSERT_TRUE(run_->WaitForExit(10000, &code));
        EXPECT_EQ(code, 0u);
        const std::vector<std::string> story = run_->Story();
        ASSERT_FALSE(story.empty());
        EXPECT_EQ(story.back(), "vSoftQuit") << "the quit path ran to its end: " << StoryText(*run_);
        EXPECT_FALSE(workFolder_.empty());
        if (leftRunning.empty()) {
            EXPECT_FALSE(DirectoryExists(workFolder_)) << WideToUtf8(workFolder_);
        } else {
            // A setup program left running runs from its copy in the work
            // folder: that copy's folder is all that may stay (it goes when
            // Windows next starts).
            FileFinderPtr entry = FindFirstEntry(WithTrailingSlash(workFolder_), L"*");
            for (bool more = entry != nullptr; more; more = NextEntry(entry.get())) {
                EXPECT_TRUE(EntryIsDirectory(entry.get()) &&
                            FileNameOfPath(EntryPath(entry.get())).compare(0, 5, L"setup") == 0)
                    << WideToUtf8(EntryPath(entry.get()));
            }
        }
        EXPECT_EQ(RunningChildren(run_->pid()), leftRunning);
    }

    std::unique_ptr<InstallerRun> run_;
    std::wstring workFolder_;
};

// No server answers: the download fails at once while the package worker
// goes on retrying, until the quit stops it.
TEST_F(InstallQuitFlow, DownloadPhaseLaterThenTheBeginPagesCloseConfirmed) {
    packages.reset();
    server.reset();
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(WaitForWindow(L"ProgressChildCloseWnd"), nullptr) << StoryText(*run_);
    SecondStart();
    EXPECT_TRUE(run_->Running());
    ExpectEndsWithinASecondOf([&] { return LaterThenCloseOnTheBeginPage(window); });
    EXPECT_EQ(StoryOf(*run_, {"vSoftDownloadResult", "action:0007:0002", "action:0005:0001", "pCancelInstall",
                              "vSoftQuit"}),
              (std::vector<std::string>{"vSoftDownloadResult", "action:0007:0002", "action:0005:0001",
                                        "pCancelInstall", "vSoftQuit"}));
}

// The download server is down: the third failure's manual download.
TEST_F(InstallQuitFlow, DownloadPhaseTheThirdFailuresManualDownload) {
    server.reset();
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    for (int failure = 1; failure <= 2; ++failure) {
        ASSERT_TRUE(ClickDialogButton(L"ProgressChildCloseWnd", ErrorView::ID_RETRY_NOW)) << failure << StoryText(*run_);
    }
    ExpectEndsWithinASecondOf([] { return ClickDialogButton(L"ProgressDReminderWnd", DownloadReminderView::ID_CANCEL); });
    EXPECT_EQ(StoryOf(*run_, {"vSoftDownloadResult", "action:0007:0001", "action:0010:0002", "vSoftQuit"}),
              (std::vector<std::string>{"vSoftDownloadResult", "action:0007:0001", "vSoftDownloadResult",
                                        "action:0007:0001", "vSoftDownloadResult", "action:0010:0002",
                                        "vSoftQuit"}));
}

TEST_F(InstallQuitFlow, SetupPhaseLaterThenTheBeginPagesCloseConfirmed) {
    Serve(L"demo_setup_fail2");
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    ExpectEndsWithinASecondOf([&] { return LaterThenCloseOnTheBeginPage(window); });
    EXPECT_EQ(StoryOf(*run_, {"vSoftInstallError", "action:0008:0002", "action:0005:0001", "vSoftQuit"}),
              (std::vector<std::string>{"vSoftInstallError", "action:0008:0002", "action:0005:0001", "vSoftQuit"}));
}

// The manual install runs the setup program with its own user interface
// and the installer ends: that program is all that goes on.
TEST_F(InstallQuitFlow, SetupPhaseTheManualInstallLeavesOnlyTheSetupProgramRunning) {
    // The silent runs fail at once; the manual one is held while the
    // installer ends.
    Serve(L"demo_setup_held_fail2");
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    for (int failure = 1; failure <= 2; ++failure) {
        ASSERT_TRUE(ClickDialogButton(L"ProgressChildCloseWnd", ErrorView::ID_RETRY_NOW)) << failure << StoryText(*run_);
    }
    HWND reminder = WaitForWindow(L"ProgressIReminderWnd", 30000);
    ASSERT_NE(reminder, nullptr) << StoryText(*run_);
    SecondStart();
    EXPECT_TRUE(run_->Running());
    FileFinderPtr setup = FindFirstEntry(Telmar(), L"*.exe");
    ASSERT_NE(setup, nullptr);
    const std::wstring setupName = FileNameOfPath(EntryPath(setup.get()));
    SetupHold hold;
    ExpectEndsWithinASecondOf(
        [] { return ClickDialogButton(L"ProgressIReminderWnd", InstallReminderView::ID_CONFIRM); }, {setupName});
    EXPECT_TRUE(WaitUntil([] { return SetupCommandLines().size() == 4; }, 10000))
        << "three silent runs and the manual one";
}

// The session ends while the setup program runs: the system sends the
// question and the end to the main window and ends the process after the
// answer, so the installer's quit path runs inside that answer.
TEST_F(InstallQuitFlow, SetupPhaseTheSessionsEndLeavesOnlyTheSetupProgramRunning) {
    Serve(L"demo_setup_held");
    SetupHold hold;
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([] { return !SetupCommandLines().empty(); }, 30000)) << StoryText(*run_);
    FileFinderPtr setup = FindFirstEntry(Telmar(), L"*.exe");
    ASSERT_NE(setup, nullptr);
    const std::wstring setupName = FileNameOfPath(EntryPath(setup.get()));
    // Not yet while the setup program runs (the system shows the reason).
    DWORD_PTR answer = TRUE;
    EXPECT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(FALSE)) << "the answer while the setup program runs";
    EXPECT_TRUE(run_->Running()) << "the question alone ends nothing";

    const ULONGLONG sent = GetTickCount64();
    // The helper's send fails when the installer ends inside its answer.
    SendToMainWindow(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    const ULONGLONG elapsed = GetTickCount64() - sent;
    EXPECT_TRUE(run_->WaitForExit(elapsed < 1000 ? static_cast<DWORD>(1000 - elapsed) : 0))
        << "still running a second after the session's end";
    ExpectEndedCleanly({setupName});
    EXPECT_FALSE(testing_support::UninstallKeyExists());
    hold.Release();
    EXPECT_TRUE(WaitUntil([] { return testing_support::UninstallKeyExists(); }, 30000))
        << "the setup program went on to its end";
}

}  // namespace
