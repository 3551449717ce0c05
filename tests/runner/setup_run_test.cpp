// Starting and watching the setup program as the install runner does, with
// the demo setup program and its variants as real child processes.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/setup_run.h"
#include "app/install_runner_rules.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "runner/runner_support.h"
#include "win/test_support.h"

using namespace runner_testing;
using testing_support::TempFolder;

namespace {

// Polls every 50 ms as the runner's tick does, up to timeoutMs.
CSetupRun::State PollUntilEnded(CSetupRun& run, DWORD timeoutMs, DWORD* exitCode) {
    CSetupRun::State state = CSetupRun::State::Running;
    testing_support::WaitUntil([&] { return (state = run.Poll(exitCode)) != CSetupRun::State::Running; },
                               timeoutMs);
    return state;
}

UniqueFileHandle OpenForWriting(const std::wstring& path) {
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class SetupRun : public ::testing::Test {
protected:
    void SetUp() override { RemoveUninstallKey(); }
    void TearDown() override { RemoveUninstallKey(); }
    TempFolder temp_;
};

TEST_F(SetupRun, CarriesTheSetupProgramsExitCode) {
    const struct {
        const wchar_t* variant;
        DWORD code;
        bool installs;
    } cases[] = {
        {L"demo_setup", 0u, true},
        {L"demo_setup_fail2", 2u, false},
        {L"demo_setup_crash", 3221225477u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.variant));
        RemoveUninstallKey();
        const std::wstring setup = CopySetup(temp_, c.variant, std::wstring(c.variant) + L".exe");
        const std::wstring commandLine = install_runner::BuildSetupCommandLine(setup, temp_ / L"product", false);
        CSetupRun run(setup, commandLine);
        ASSERT_TRUE(run.started()) << run.startError();
        DWORD code = 0xDEAD;
        ASSERT_EQ(PollUntilEnded(run, 30000, &code), CSetupRun::State::Ended);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(install_runner::ExitCodeStatus(code), WideToUtf8(std::to_wstring(c.code)));
        EXPECT_EQ(RecordedCommandLines(setup).back(), WideToUtf8(commandLine));
        EXPECT_EQ(UninstallKeyExists(), c.installs);
        EXPECT_EQ(run.Poll(&code), CSetupRun::State::NotStarted) << "an ended run holds no process";
    }
}

TEST_F(SetupRun, ADeletedSetupFileIsAStartFailureWithTheSystemError) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    ASSERT_TRUE(DeleteFileW(setup.c_str()));
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true));
    EXPECT_FALSE(run.started());
    EXPECT_EQ(run.startError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(install_runner::StartFailureStatus(run.startError()), "start:2");
    DWORD code = 0;
    EXPECT_EQ(run.Poll(&code), CSetupRun::State::NotStarted);
    EXPECT_FALSE(UninstallKeyExists());
}

TEST_F(SetupRun, AHeldFileCannotBeChangedOrDeletedAndStillStarts) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    const std::wstring planted = CopySetup(temp_, L"demo_setup_fail2", L"planted.exe");
    UniqueFileHandle held(CreateFileW(setup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    EXPECT_FALSE(OpenForWriting(setup));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(setup.c_str()));
    EXPECT_FALSE(MoveFileExW(planted.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING));

    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), std::move(held));
    ASSERT_TRUE(run.started()) << run.startError();
    DWORD code = 0xDEAD;
    ASSERT_EQ(PollUntilEnded(run, 30000, &code), CSetupRun::State::Ended);
    EXPECT_EQ(code, 0u) << "the checked file ran, not the planted one";
    EXPECT_TRUE(UninstallKeyExists());
}

TEST_F(SetupRun, AFileSomeoneHasOpenForWritingIsNotStarted) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    UniqueFileHandle writer = OpenForWriting(setup);
    ASSERT_TRUE(writer);
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true));
    EXPECT_FALSE(run.started());
    EXPECT_EQ(run.startError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(install_runner::StartFailureStatus(run.startError()), "start:32");
    EXPECT_TRUE(RecordedCommandLines(setup).empty()) << "the setup program never ran";
}

TEST_F(SetupRun, PollingASlowSetupReportsRunningUntilItEnds) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup_slow");
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true));
    ASSERT_TRUE(run.started()) << run.startError();
    DWORD code = 0xDEAD;
    EXPECT_EQ(run.Poll(&code), CSetupRun::State::Running);
    ASSERT_EQ(PollUntilEnded(run, DEMO_SLOW_MS + 30000, &code), CSetupRun::State::Ended);
    EXPECT_EQ(code, 0u);
}

TEST_F(SetupRun, GivingUpARunLeavesTheSetupProgramToFinish) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup_slow");
    {
        CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true));
        ASSERT_TRUE(run.started()) << run.startError();
    }
    EXPECT_FALSE(UninstallKeyExists()) << "giving up does not wait for the setup program";
    EXPECT_TRUE(testing_support::WaitUntil([] { return UninstallKeyExists(); }, DEMO_SLOW_MS + 30000))
        << "the setup program was not left running";
}

}  // namespace
