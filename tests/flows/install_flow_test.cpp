// Install now on the real installer under Wine, as a person does it: a
// click on "立即安装", the real download of the demo setup program from a
// loopback file server described by the reference package server, the real
// setup run, the finished page and "立即体验". What is checked is what the
// person and the peers see: the installed files and uninstall key, the
// command line the setup program received, the started product and the
// telemetry of the run in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/install_runner_rules.h"
#include "demo_product_names.h"
#include "support/download_support.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/finished_view.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::PeerFixture;
using testing_support::BinDir;
using testing_support::WaitUntil;

namespace {

using InstallFlow = InstallFlowTest;

TEST_F(InstallFlow, InstallNowToTheStartedProduct) {
    InstallerRun run;
    HWND window = WaitForDrawnPage(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));

    // The setup program ran and the finished page is up once the run
    // reports the finished install.
    ASSERT_TRUE(WaitUntil(
        [&] { return !testing_support::Records(run.Telemetry(), "event", "vSoftInstallResult").empty(); },
        90000))
        << "the finished page was not reached: " << StoryText(run);
    std::wstring folder;
    ASSERT_TRUE(UninstallValue(L"InstallLocation", &folder));
    std::wstring icon;
    ASSERT_TRUE(UninstallValue(L"DisplayIcon", &icon));
    EXPECT_EQ(icon, folder + demo::kProductExe);
    EXPECT_TRUE(FileExists(icon));

    const std::vector<std::string> lines = SetupCommandLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring dir = folder.substr(0, folder.size() - 1);
    // Run from its copy in the installer's private work folder.
    const std::vector<std::wstring> copies = SetupCopies();
    ASSERT_EQ(copies.size(), 1u);
    FileFinderPtr downloaded = FindFirstEntry(Telmar(), L"*.exe");
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(testing_support::ReadFileBytes(copies[0]), testing_support::ReadFileBytes(EntryPath(downloaded.get())));
    EXPECT_EQ(lines[0], WideToUtf8(install_runner::BuildSetupCommandLine(copies[0], dir, true)));

    Sleep(500);
    Screenshot(window, ScreenshotFolder(1.0) + L"finished_after_install.png");
    Click(window, PageLayout::CentreOf(CFinishedView::ID_USE_NOW));
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_NE(WaitForWindow(demo::kProductWindowClass, 10000), nullptr)
        << "立即体验 started the installed product where the person sees it";

    const std::vector<std::string> expected = {"pConfirmInstall", "vSoftDownloadStart", "vSoftDownloadResult",
                                               "vSoftInstallStart", "vSoftInstallResult", "pImmediateUse",
                                               "vSoftQuit"};
    EXPECT_EQ(StoryOf(run, expected), expected);
    const auto results = testing_support::Records(run.Telemetry(), "event", "vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(testing_support::Property(results[0], "soft_download_status").asString(), "下载成功");
    const auto installed = testing_support::Records(run.Telemetry(), "event", "vSoftInstallResult");
    EXPECT_EQ(testing_support::Property(installed[0], "install_status").asString(), "安装成功");
}

}  // namespace
