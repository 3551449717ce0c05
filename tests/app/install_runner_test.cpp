// The install runner as the progress page drives it: the real downloader
// against the reference package server and a loopback file server serving
// the demo setup program, the real setup process, the messages posted to a
// host window and the events sent.
#include "app/install_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/install_runner_rules.h"
#include "app/messages.h"
#include "download/downloader.h"
#include "support/download_support.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "support/runner_support.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::ReadFileBytes;

namespace {

std::wstring Telmar() { return GetCacheFolder() + L"TELMAR\\"; }

// A message-only window standing in for the main window: the runner posts
// to it, the test pumps its messages.
class HostWindow {
public:
    HostWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"runner host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~HostWindow() { DestroyWindow(window_); }
    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// What the page saw: the percentages of its refreshes, in order, and how
// the run ended.
struct PageView {
    std::vector<int> percents;
    bool finished = false;
    UINT failure = 0;  // MSG_DOWNLOAD_FAILED or MSG_SETUP_FAILED
};

// Handles the runner's messages as the progress page does until the run
// finishes or fails, or the time is up.
PageView Drive(CInstallRunner& runner, HWND host, DWORD timeoutMs = 60000) {
    PageView view;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!view.finished && view.failure == 0 && GetTickCount64() < end) {
        MSG message;
        if (!PeekMessageW(&message, host, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
            continue;
        }
        if (message.message == MSG_PROGRESS_TICK) {
            if (runner.TakeSetupFinished()) {
                runner.StopInstallRunner();
                view.finished = true;
            } else {
                view.percents.push_back(runner.CurrentPercent());
            }
        } else if (message.message == MSG_DOWNLOAD_FAILED || message.message == MSG_SETUP_FAILED) {
            view.failure = message.message;
        }
    }
    return view;
}

// Messages that arrive within ms.
int MessagesWithin(HWND host, DWORD ms) {
    Sleep(ms);
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, host, 0, 0, PM_REMOVE)) ++count;
    return count;
}

// The copy the runner made of the n-th verified file it ran: the first in
// "setup1\" of its private folder, under the downloaded name.
std::wstring SetupCopy(const std::wstring& workFolder, const std::wstring& downloaded, int n = 1) {
    return workFolder + L"setup" + std::to_wstring(n) + L"\\" + FileNameOfPath(downloaded);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += name + " ";
    return all;
}

std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    for (const RecordedEvent& event : Events()) names.push_back(event.name);
    return names;
}

class InstallRunnerTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        Fresh();
    }

    // No runner, no servers, an empty cache folder, no product, no events.
    void Fresh() {
        runner.reset();
        packages.reset();
        server.reset();
        DeleteDirectoryTree(Telmar());
        CreateDirectoryTree(Telmar());
        RemoveUninstallKey();
        ForgetEvents();
    }
    void TearDown() override {
        runner.reset();
        RemoveUninstallKey();
        DownloadTest::TearDown();
    }

    // Serves bin\<variant>.exe as /dl/install.exe, described with its MD5
    // (or none), and the runner for a host window.
    void Serve(const std::wstring& variant, bool withMd5 = true, const std::string& url = "") {
        ServeBytes(ReadFileBytes(BinDir() + variant + L".exe"), withMd5, url);
    }
    void ServeBytes(const std::string& program, bool withMd5 = true, const std::string& url = "") {
        runner.reset();
        packages.reset();  // one package server on the package host's address at a time
        server.reset();
        Json::Value config = FileServerConfig();
        const std::string file = files.Add("install.exe", program);
        config["routes"]["/dl/install.exe"]["file"] = file;
        server = std::make_unique<PeerFixture>("file_server.py", config);
        ASSERT_TRUE(server->ready());
        const std::string served = url.empty() ? BaseUrl(*server) + "/dl/install.exe" : url;
        packages = std::make_unique<PeerFixture>(
            "package_server.py", PackageServerConfig(Package({served}, withMd5 ? FileMd5Hex(files.LocalPath("install.exe")) : "")));
        ASSERT_TRUE(packages->ready());
        runner = std::make_unique<CInstallRunner>(host.handle(), EngineLogger(), work);
    }

    HostWindow host;
    ServedFiles files;
    testing_support::TempFolder temp;
    // The installer's private work folder, made as the installer makes it.
    const std::wstring work = [this] {
        FileId id;
        EXPECT_TRUE(CreatePrivateFolder(temp / L"work", &id)) << GetLastError();
        return temp / L"work\\";
    }();
    std::unique_ptr<PeerFixture> server;
    std::unique_ptr<PeerFixture> packages;
    std::unique_ptr<CInstallRunner> runner;
};

// The package record is one per process, and CTest runs each case in a
// process of its own: one package per case.
class InstallNow : public InstallRunnerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InstallNow, DownloadsRunsTheSetupAndFinishes) {
    const bool joinPlan = GetParam();
    Serve(L"demo_setup");
    const std::wstring folder = temp / (joinPlan ? L"joined folder" : L"澄明 declined");
    runner->SetJoinPlan(joinPlan);
    ASSERT_TRUE(runner->StartDownloadAndInstall(folder));
    const PageView view = Drive(*runner, host.handle());
    ASSERT_TRUE(view.finished) << "failure message " << view.failure;

    ASSERT_FALSE(view.percents.empty());
    EXPECT_TRUE(std::is_sorted(view.percents.begin(), view.percents.end()));
    EXPECT_LE(view.percents.back(), 99) << "never 100 before the finished page";
    EXPECT_NE(std::find(view.percents.begin(), view.percents.end(), 80), view.percents.end())
        << "80 once downloaded, while the setup program starts";

    // Downloaded into the cache folder, run from a copy in the private
    // folder: the very bytes checked, under an explicit ".exe" name.
    const std::wstring downloaded = runner->SetupPath();
    EXPECT_EQ(DirectoryOfPath(downloaded), Telmar());
    const std::wstring setup = SetupCopy(work, downloaded);
    EXPECT_EQ(ReadFileBytes(setup), ReadFileBytes(downloaded)) << "the copy is the verified file";
    EXPECT_EQ(ReadFileBytes(setup), ReadFileBytes(BinDir() + L"demo_setup.exe"));
    EXPECT_TRUE(RecordedCommandLines(downloaded).empty()) << "nothing ran from the cache folder";
    ASSERT_FALSE(RecordedCommandLines(setup).empty()) << "the copy ran";
    EXPECT_EQ(RecordedCommandLines(setup).back(),
              WideToUtf8(install_runner::BuildSetupCommandLine(setup, folder, joinPlan)));
    std::wstring icon;
    ASSERT_TRUE(UninstallValue(L"DisplayIcon", &icon));
    EXPECT_EQ(DirectoryOfPath(icon), WithTrailingSlash(folder));
    const std::vector<std::string> names = EventNames();
    const std::vector<std::string> expected = {"vSoftDownloadStart", "vSoftDownloadResult", "vSoftInstallStart"};
    EXPECT_NE(std::search(names.begin(), names.end(), expected.begin(), expected.end()), names.end())
        << Joined(names);
    EXPECT_EQ(MessagesWithin(host.handle(), 300), 0) << "the runner stopped with the finish";
}

INSTANTIATE_TEST_SUITE_P(Programme, InstallNow, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Joined" : "Declined";
                         });

TEST_F(InstallRunnerTest, WhileTheSetupRunsTheBarCountsSecondsFromEighty) {
    Serve(L"demo_setup_slow");
    ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"slow"));
    const PageView view = Drive(*runner, host.handle());
    ASSERT_TRUE(view.finished);
    EXPECT_TRUE(std::is_sorted(view.percents.begin(), view.percents.end()));
    const int seconds = DEMO_SLOW_MS / 1000;
    for (int p = 80; p < 80 + seconds; ++p) {
        EXPECT_NE(std::find(view.percents.begin(), view.percents.end(), p), view.percents.end()) << p;
    }
    EXPECT_LE(view.percents.back(), 99);
}

TEST_F(InstallRunnerTest, ADownloadThatFailsIsReportedOnceAndStopsTheRunner) {
    Serve(L"demo_setup", true, "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/dl/install.exe");
    ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"never"));
    const PageView view = Drive(*runner, host.handle());
    EXPECT_EQ(view.failure, static_cast<UINT>(MSG_DOWNLOAD_FAILED));
    EXPECT_FALSE(view.finished);
    for (int p : view.percents) EXPECT_LE(p, 80);
    const std::vector<RecordedEvent> results = Events("vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strings.at("soft_download_status"), install_runner::kDownloadFailedText);
    EXPECT_EQ(results[0].ints.at("download_time"), -1);
    EXPECT_TRUE(Events("vSoftInstallStart").empty());
    EXPECT_EQ(MessagesWithin(host.handle(), 300), 0) << "no tick after the failure";
    EXPECT_FALSE(UninstallKeyExists());
}

struct SetupFailure {
    const wchar_t* variant;
    const char* status;
    const char* name;
};

class FailingSetup : public InstallRunnerTest, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(FailingSetup, SendsTheExitCodeAndARetryRunsTheSameFileAgain) {
    Serve(GetParam().variant);
    size_t requestsBefore = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"failing"));
        const PageView view = Drive(*runner, host.handle());
        EXPECT_EQ(view.failure, static_cast<UINT>(MSG_SETUP_FAILED)) << attempt;
        const std::vector<RecordedEvent> errors = Events("vSoftInstallError");
        ASSERT_EQ(errors.size(), static_cast<size_t>(attempt));
        EXPECT_EQ(errors.back().strings.at("error_status"), GetParam().status);
        EXPECT_EQ(runner->CurrentPercent(), 80) << "back in the download phase, download complete";
        const size_t requests = Requests(*server, 1).size();
        if (attempt == 2) EXPECT_EQ(requests, requestsBefore) << "the retry downloaded nothing";
        requestsBefore = requests;
    }
    EXPECT_EQ(RecordedCommandLines(SetupCopy(work, runner->SetupPath())).size(), 2u) << "the retry ran the kept copy";
    EXPECT_FALSE(DirectoryExists(work + L"setup2")) << "one copy of one verified file";
    EXPECT_EQ(Events("vSoftDownloadStart").size(), 1u) << "a ready downloader starts nothing new";
    EXPECT_FALSE(UninstallKeyExists());
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, FailingSetup,
                         ::testing::Values(SetupFailure{L"demo_setup_fail2", "2", "Two"},
                                           SetupFailure{L"demo_setup_crash", "3221225477", "AccessViolation"}),
                         [](const ::testing::TestParamInfo<SetupFailure>& info) { return info.param.name; });

// Without a package MD5 only a setup program signed by a pinned signer is
// handed to the runner; any other never runs.
struct Unchecked {
    const wchar_t* variant;
    bool runs;
    const char* name;
};

class WithoutMd5 : public InstallRunnerTest, public ::testing::WithParamInterface<Unchecked> {};

TEST_P(WithoutMd5, OnlyThePinnedSignatureRuns) {
    Serve(GetParam().variant, false);
    ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"unchecked"));
    const PageView view = Drive(*runner, host.handle());
    EXPECT_EQ(view.finished, GetParam().runs);
    EXPECT_EQ(UninstallKeyExists(), GetParam().runs);
    EXPECT_EQ(Events("vSoftInstallStart").empty(), !GetParam().runs);
    if (!GetParam().runs) {
        EXPECT_EQ(view.failure, static_cast<UINT>(MSG_DOWNLOAD_FAILED));
        EXPECT_TRUE(RecordedCommandLines(runner->SetupPath()).empty());
        EXPECT_FALSE(DirectoryExists(work + L"setup1")) << "an unchecked file is never copied";
    }
}

INSTANTIATE_TEST_SUITE_P(Signers, WithoutMd5,
                         ::testing::Values(Unchecked{L"demo_setup", true, "Pinned"},
                                           Unchecked{L"demo_setup_other_signer", false, "Other"},
                                           Unchecked{L"demo_setup_unsigned", false, "Unsigned"}),
                         [](const ::testing::TestParamInfo<Unchecked>& info) { return info.param.name; });

// The tick only polls the downloader's check, and the UI thread reads the
// percentage from a snapshot: while a large file is hashed, the read comes
// back at once.
TEST_F(InstallRunnerTest, WhileALargeFileIsVerifiedThePercentIsReadAtOnce) {
    std::string program = ReadFileBytes(BinDir() + L"demo_setup.exe");
    program.resize(size_t{300} << 20, 'Z');  // an overlay, which the loader ignores
    ServeBytes(program);
    program.clear();
    ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"large"));
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            MessagesWithin(host.handle(), 0);
            return runner->LastDownloadState() == DOWNLOAD_VERIFYING;
        },
        110000))
        << "the tick saw the check start";
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    const int percent = runner->CurrentPercent();
    QueryPerformanceCounter(&after);
    const bool stillVerifying = Events("vSoftDownloadResult").empty();
    const double readMs = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / frequency.QuadPart;
    std::printf("percent read during the check: %.3f ms\n", readMs);
    EXPECT_LT(readMs, 100.0);
    EXPECT_EQ(percent, 80);
    EXPECT_TRUE(stillVerifying) << "the read fell inside the check";
    const PageView view = Drive(*runner, host.handle());
    EXPECT_TRUE(view.finished) << "failure message " << view.failure;
}

TEST_F(InstallRunnerTest, EndingDuringTheSetupLeavesOnlyTheSetupProgramRunning) {
    Serve(L"demo_setup_slow");
    ASSERT_TRUE(runner->StartDownloadAndInstall(temp / L"quit"));
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            MessagesWithin(host.handle(), 0);
            return !Events("vSoftInstallStart").empty();
        },
        30000));
    runner.reset();  // the page goes: timer ended, downloader released with its workers
    EXPECT_FALSE(UninstallKeyExists());
    MessagesWithin(host.handle(), 0);  // what a last tick posted before the end
    EXPECT_EQ(MessagesWithin(host.handle(), 300), 0) << "no tick after the end";
    EXPECT_TRUE(testing_support::WaitUntil([] { return UninstallKeyExists(); }, DEMO_SLOW_MS + 30000))
        << "the setup program went on by itself";
}

}  // namespace
