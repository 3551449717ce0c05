// Starting and watching the setup program as the install runner does, with
// the demo setup program and its variants as real child processes.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/setup_run.h"
#include "app/install_runner_rules.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "doubles/programs/startup_fields.h"
#include "support/runner_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::TempFolder;

namespace {

// Polls every 50 ms as the runner's tick does, up to timeoutMs.
CSetupRun::State PollUntilEnded(CSetupRun& run, DWORD timeoutMs, DWORD* exitCode) {
    CSetupRun::State state = CSetupRun::State::Running;
    testing_support::WaitUntil([&] { return (state = run.Poll(exitCode)) != CSetupRun::State::Running; },
                               timeoutMs);
    return state;
}

// The file held as the downloader holds it after its check: read access,
// write and delete sharing denied.
UniqueFileHandle Hold(const std::wstring& path, DWORD share = FILE_SHARE_READ) {
    UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file) << GetLastError();
    return file;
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
        UniqueFileHandle held = Hold(setup);
        CSetupRun run(setup, commandLine, held.get());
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

TEST_F(SetupRun, WithoutAVerifiedFileNothingStarts) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    for (HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), none);
        EXPECT_FALSE(run.started());
        EXPECT_EQ(run.startError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(install_runner::StartFailureStatus(run.startError()), "start:6");
        DWORD code = 0;
        EXPECT_EQ(run.Poll(&code), CSetupRun::State::NotStarted);
    }
    EXPECT_TRUE(RecordedCommandLines(setup).empty()) << "the setup program never ran";
    EXPECT_FALSE(UninstallKeyExists());
}

// A hold that does not deny deletion lets the file go away from its path
// (here moved, so the handle stays open); the start then fails and the run
// reports the system's error.
TEST_F(SetupRun, ASetupFileGoneFromItsPathIsAStartFailureWithTheSystemError) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    UniqueFileHandle held = Hold(setup, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(MoveFileW(setup.c_str(), (temp_ / L"elsewhere.exe").c_str())) << GetLastError();
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), held.get());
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
    UniqueFileHandle held = Hold(setup);
    ASSERT_TRUE(held);

    EXPECT_FALSE(OpenForWriting(setup));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(setup.c_str()));
    EXPECT_FALSE(MoveFileExW(planted.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING));

    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), held.get());
    ASSERT_TRUE(run.started()) << run.startError();
    DWORD code = 0xDEAD;
    ASSERT_EQ(PollUntilEnded(run, 30000, &code), CSetupRun::State::Ended);
    EXPECT_EQ(code, 0u) << "the checked file ran, not the planted one";
    EXPECT_TRUE(UninstallKeyExists());
}

// The file checked is read through its handle: whatever another program
// put at the download's path afterwards is not what is copied and run.
TEST_F(SetupRun, TheCopyIsTheHeldFileInAPrivateFolderUnderAnExeName) {
    FileId id;
    ASSERT_TRUE(CreatePrivateFolder(temp_ / L"work", &id)) << GetLastError();
    const std::wstring work = temp_ / L"work\\";
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    const std::wstring planted = CopySetup(temp_, L"demo_setup_fail2", L"planted.exe");
    UniqueFileHandle held = Hold(setup, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(MoveFileW(setup.c_str(), (temp_ / L"moved.exe").c_str())) << GetLastError();
    ASSERT_TRUE(MoveFileW(planted.c_str(), setup.c_str())) << GetLastError();
    const std::string checked = testing_support::ReadFileBytes(testing_support::BinDir() + L"demo_setup.exe");

    const struct {
        const wchar_t* name;
        const wchar_t* copy;
    } cases[] = {
        {L"install.exe", L"setup1\\install.exe"},
        {L"install", L"setup2\\install.exe"},
        {L"install.ex_", L"setup3\\install.ex_.exe"},
        {L"Setup.EXE", L"setup4\\Setup.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        const std::unique_ptr<CSetupImage> image = CSetupImage::Copy(held.get(), work, c.name);
        ASSERT_TRUE(image) << GetLastError();
        EXPECT_EQ(image->path(), work + c.copy);
        EXPECT_EQ(testing_support::ReadFileBytes(image->path()), checked) << "byte for byte the held file";
        EXPECT_FALSE(OpenForWriting(image->path())) << "the copy is held against writing";
        EXPECT_FALSE(DeleteFileW(image->path().c_str()));
    }
    const std::unique_ptr<CSetupImage> image = CSetupImage::Copy(held.get(), work, L"install.exe");
    ASSERT_TRUE(image);
    const std::wstring commandLine = install_runner::BuildSetupCommandLine(image->path(), temp_ / L"product", true);
    CSetupRun run(image->path(), commandLine, image->file());
    ASSERT_TRUE(run.started()) << run.startError();
    DWORD code = 0xDEAD;
    ASSERT_EQ(PollUntilEnded(run, 30000, &code), CSetupRun::State::Ended);
    EXPECT_EQ(code, 0u) << "the checked program ran, not the one planted at its path";
    ASSERT_EQ(RecordedCommandLines(image->path()).size(), 1u) << "it ran from the copy";
    EXPECT_EQ(RecordedCommandLines(image->path()).back(), WideToUtf8(commandLine));
    EXPECT_TRUE(RecordedCommandLines(setup).empty());

    EXPECT_FALSE(CSetupImage::Copy(held.get(), L"", L"install.exe")) << "no private folder, no copy";
    EXPECT_FALSE(CSetupImage::Copy(INVALID_HANDLE_VALUE, work, L"install.exe"));
}

// Windows tries "<name>.exe" for a program named without an extension:
// the run names its program in full and never starts another.
TEST_F(SetupRun, AProgramNotNamedExeIsNeverStarted) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup", L"install");
    const std::wstring beside = CopySetup(temp_, L"demo_setup", L"install.exe");
    UniqueFileHandle held = Hold(setup);
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), held.get());
    EXPECT_FALSE(run.started());
    EXPECT_EQ(run.startError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_TRUE(RecordedCommandLines(setup).empty());
    EXPECT_TRUE(RecordedCommandLines(beside).empty());
    EXPECT_FALSE(UninstallKeyExists());
}

TEST_F(SetupRun, PollingASlowSetupReportsRunningUntilItEnds) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup_slow");
    UniqueFileHandle held = Hold(setup);
    CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), held.get());
    ASSERT_TRUE(run.started()) << run.startError();
    DWORD code = 0xDEAD;
    EXPECT_EQ(run.Poll(&code), CSetupRun::State::Running);
    ASSERT_EQ(PollUntilEnded(run, DEMO_SLOW_MS + 30000, &code), CSetupRun::State::Ended);
    EXPECT_EQ(code, 0u);
}

TEST_F(SetupRun, GivingUpARunLeavesTheSetupProgramToFinish) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup_slow");
    {
        UniqueFileHandle held = Hold(setup);
        CSetupRun run(setup, install_runner::BuildSetupCommandLine(setup, temp_ / L"product", true), held.get());
        ASSERT_TRUE(run.started()) << run.startError();
    }
    EXPECT_FALSE(UninstallKeyExists()) << "giving up does not wait for the setup program";
    EXPECT_TRUE(testing_support::WaitUntil([] { return UninstallKeyExists(); }, DEMO_SLOW_MS + 30000))
        << "the setup program was not left running";
}

// The setup program gets a start-up record of its own: the size, the
// flag and the show command only. A copy of the installer's record would
// pass on what its own parent gave it, among it the C runtime's reserved
// handle table (cbReserved2/lpReserved2), which Windows hands to the
// child's runtime as a description of handles it does not have.
TEST_F(SetupRun, TheSetupProgramGetsNoneOfTheParentsStartupFields) {
    // A parent of the relay that fills every field, as Explorer or a
    // console fills some of them.
    BYTE handleTable[4] = {};  // a C runtime table of no handles
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION | STARTF_USESIZE | STARTF_USECOUNTCHARS |
                      STARTF_USEFILLATTRIBUTE;
    startup.wShowWindow = SW_HIDE;
    startup.dwX = 10;
    startup.dwY = 20;
    startup.dwXSize = 300;
    startup.dwYSize = 200;
    startup.dwXCountChars = 80;
    startup.dwYCountChars = 25;
    startup.dwFillAttribute = FOREGROUND_GREEN;
    startup.cbReserved2 = sizeof handleTable;
    startup.lpReserved2 = handleTable;
    std::wstring line = testing_support::Quoted(testing_support::BinDir() + L"startup_relay.exe") + L" " +
                        testing_support::Quoted(testing_support::BinDir() + L"exit_code_helper.exe") + L" startup";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << GetLastError();
    CloseHandle(info.hThread);
    DWORD code = 0;
    const bool ended = testing_support::WaitForExit(info.hProcess, 30000, &code);
    CloseHandle(info.hProcess);
    ASSERT_TRUE(ended);
    ASSERT_NE(code, 255u) << "the relay could not start the helper";
    const DWORD relaySaw = code >> 8;
    const DWORD setupSaw = code & 0xFF;
    // What the system carried to the relay: the fault would be visible.
    EXPECT_TRUE(relaySaw & kStartupPosition) << relaySaw;
    EXPECT_TRUE(relaySaw & kStartupFillAttribute) << relaySaw;
    EXPECT_EQ(setupSaw, 0u) << "fields the setup program was given: " << setupSaw;
}

}  // namespace
