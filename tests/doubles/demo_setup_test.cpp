// The demo setup program under Wine: the switches it honours, what it
// installs, the uninstall key it writes in the prefix's registry, and the
// variants that fail or take their time.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "app/install_runner_rules.h"
#include "demo_product_names.h"
#include "package/app_info.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/signature_check.h"
#include "platform/unique_handle.h"
#include "support/runner_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::Quoted;
using testing_support::TempFolder;

namespace {

// Longest wait for one setup or uninstaller run, in milliseconds; the slow variant's test adds it
// to DEMO_SLOW_MS.
constexpr DWORD kRunTimeoutMs = 30000;

// A missing file or key gives the empty default, which equals neither "0" nor "1", so a setting
// that was never written fails the comparison instead of passing.
std::wstring ReadIni(const std::wstring& folder, const wchar_t* key) {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"Options", key, L"", value, 64, (WithTrailingSlash(folder) + L"product.ini").c_str());
    return value;
}

// The link sits in a subfolder of its own under the all-users Programs folder. SetUp deletes the
// link's whole directory, so a link placed directly in Programs would take every other entry with
// it.
std::wstring StartMenuLink() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, folder);
    return WithTrailingSlash(folder) + demo::kProductName + L"\\" + demo::kProductName + L".lnk";
}

// The uninstall key and the Start menu folder lie outside temp_ and outlast a test, so the fixture
// clears both before and after each one. Without that, a check that nothing was installed could
// fail on another test's leftovers.
class DemoSetup : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveUninstallKey();
        DeleteDirectoryTree(DirectoryOfPath(StartMenuLink()));
    }
    // googletest calls this even after a failed ASSERT, so a test that stops halfway still leaves
    // no key or link behind.
    void TearDown() override { SetUp(); }

    // Uses EXPECT because ASSERT needs a function returning void. The initial 0xDEAD matches no
    // code the tests expect, so a run that never fills in its code fails the caller's comparison
    // too.
    DWORD Run(const std::wstring& commandLine) {
        DWORD code = 0xDEAD;
        EXPECT_TRUE(RunToEnd(commandLine, kRunTimeoutMs, &code)) << "the setup program did not end";
        return code;
    }

    TempFolder temp_;
};

TEST_F(DemoSetup, InstallsWithTheRunnersCommandLine) {
    const struct {
        const wchar_t* folder;
        bool joinPlan;
    } cases[] = {
        {L"Recovery", true},
        {L"Recovery", false},
        {L"My Programs\\澄明 数据恢复", true},
        {L"My Programs\\澄明 数据恢复", false},
    };
    // All four runs use this one copy, so its record grows by a line each time: back() is the
    // latest run, and the size is 4 at the end.
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    // Nothing is cleaned between cases. The second run installs over the first and must turn
    // JoinPlan from 1 to 0; the third moves to another folder, and the key's values must follow
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.folder) + (c.joinPlan ? " joined" : " declined"));
        const std::wstring folder = temp_ / c.folder;
        const std::wstring commandLine = install_runner::BuildSetupCommandLine(setup, folder, c.joinPlan);
        ASSERT_EQ(Run(commandLine), 0u);

        EXPECT_EQ(RecordedCommandLines(setup).back(), WideToUtf8(commandLine));
        const std::wstring program = WithTrailingSlash(folder) + demo::kProductExe;
        ASSERT_TRUE(FileExists(program));
        EXPECT_EQ(CAppInfo().GetFileVersion(program), demo::kProductVersion);
        EXPECT_TRUE(FileExists(WithTrailingSlash(folder) + L"unins000.exe"));
        EXPECT_EQ(ReadIni(folder, L"JoinPlan"), c.joinPlan ? L"1" : L"0");
        EXPECT_EQ(ReadIni(folder, L"ShowWelcome"), L"0");
        EXPECT_FALSE(FileExists(StartMenuLink())) << "/noicons makes no Start menu entry";

        // Reused for each value below; every read is asserted, so a failed one cannot leave the
        // previous text to be compared.
        std::wstring value;
        ASSERT_TRUE(UninstallValue(L"DisplayIcon", &value));
        EXPECT_EQ(value, program);
        ASSERT_TRUE(UninstallValue(L"DisplayVersion", &value));
        EXPECT_EQ(value, demo::kProductVersion);
        ASSERT_TRUE(UninstallValue(L"DisplayName", &value));
        EXPECT_EQ(value, demo::kProductName);
        ASSERT_TRUE(UninstallValue(L"UninstallString", &value));
        // The quotes matter for "My Programs", whose blank would otherwise split the path when the
        // string is run as a command line.
        EXPECT_EQ(value, Quoted(WithTrailingSlash(folder) + L"unins000.exe") + L" /UNINSTALL");
        ASSERT_TRUE(UninstallValue(L"InstallLocation", &value));
        EXPECT_EQ(value, WithTrailingSlash(folder));

        // The installer finds the product through the key it wrote.
        CAppInfo installed;
        EXPECT_EQ(installed.GetInstalledPath(), program);
        EXPECT_EQ(installed.GetInstalledVersion(), demo::kProductVersion);
    }
    EXPECT_EQ(RecordedCommandLines(setup).size(), 4u) << "one line per run";
}

TEST_F(DemoSetup, SwitchesAreCaseInsensitiveAndWithoutNoIconsItMakesAStartMenuEntry) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup", L"Setup With Blanks.exe");
    const std::wstring folder = temp_ / L"mixed";
    // Names neither /noicons nor a choice about the plan, so the two ini values checked below are
    // the defaults, both 1.
    ASSERT_EQ(Run(Quoted(setup) + L" /verysilent /Sp- /dir=" + Quoted(folder)), 0u);
    EXPECT_TRUE(FileExists(StartMenuLink()));
    EXPECT_EQ(ReadIni(folder, L"JoinPlan"), L"1");
    EXPECT_EQ(ReadIni(folder, L"ShowWelcome"), L"1");
    EXPECT_TRUE(UninstallKeyExists());
}

// An argument it does not know, and the variants that fail: each run ends
// with its code, has recorded its command line and installed nothing.
TEST_F(DemoSetup, RunsThatInstallNothingEndWithTheirCodes) {
    const struct {
        const wchar_t* variant;
        const wchar_t* unknownArgument;  // null: the runner's command line
        // Unsigned, because the crash variant's 3221225477 is above 2147483647, the largest signed
        // 32-bit value.
        DWORD code;
    } cases[] = {
        {L"demo_setup", L"/BOGUS", 1u},
        {L"demo_setup", L"/DIR=", 1u},
        {L"demo_setup", L"DIR=x", 1u},
        {L"demo_setup_fail2", nullptr, 2u},
        {L"demo_setup_crash", nullptr, 3221225477u},
    };
    for (const auto& c : cases) {
        const std::wstring name = std::wstring(c.variant) + L".exe";
        SCOPED_TRACE(WideToUtf8(name + L" " + (c.unknownArgument ? c.unknownArgument : L"")));
        const std::wstring setup = CopySetup(temp_, c.variant, name);
        const std::wstring folder = temp_ / L"never";
        // The unknown argument comes before a valid /DIR=. In the second case the line holds an
        // empty /DIR= and then a good one, and the run must still end with 1.
        const std::wstring commandLine =
            c.unknownArgument == nullptr
                ? install_runner::BuildSetupCommandLine(setup, folder, true)
                : Quoted(setup) + L" /SILENT /SP- " + c.unknownArgument + L" /DIR=" + Quoted(folder);
        EXPECT_EQ(Run(commandLine), c.code);
        EXPECT_EQ(RecordedCommandLines(setup).back(), WideToUtf8(commandLine));
        // Every case shares this folder and the key, so whatever one run wrongly installs also
        // shows up in the cases after it.
        EXPECT_FALSE(DirectoryExists(folder));
        EXPECT_FALSE(UninstallKeyExists());
    }
}

TEST_F(DemoSetup, WithoutSpMinusItAsksFirstAndNoInstallsNothing) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    const std::wstring folder = temp_ / L"asked";
    // Started without Run, which would wait for the end while the prompt is still waiting for its
    // answer.
    UniqueHandle process(testing_support::StartProcess(Quoted(setup) + L" /VERYSILENT /DIR=" + Quoted(folder)));
    ASSERT_TRUE(process);
    HWND prompt = nullptr;
    // #32770 is the window class of Windows dialogs. The lambda keeps the handle it finds in
    // prompt for the message below.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return (prompt = FindWindowW(L"#32770", demo::kProductName)) != nullptr; }, 10000))
        << "no prompt";
    // The same message a click on No sends: the button's id in the low word, and zero (BN_CLICKED)
    // in the high word.
    PostMessageW(prompt, WM_COMMAND, IDNO, 0);
    DWORD code = 0;
    ASSERT_TRUE(testing_support::WaitForExit(process.get(), kRunTimeoutMs, &code));
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_FALSE(UninstallKeyExists());
}

TEST_F(DemoSetup, TheUninstallerOfTheKeyRemovesTheProduct) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup");
    const std::wstring folder = temp_ / L"to remove";
    ASSERT_EQ(Run(install_runner::BuildSetupCommandLine(setup, folder, true)), 0u);
    std::wstring uninstall;
    ASSERT_TRUE(UninstallValue(L"UninstallString", &uninstall));
    // Runs the registry string exactly as stored, which also tests its quoting, since the folder
    // has a blank. The checks follow at once, so the removal must be complete when Run returns.
    EXPECT_EQ(Run(uninstall), 0u);
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_FALSE(FileExists(WithTrailingSlash(folder) + demo::kProductExe));
    EXPECT_TRUE(CAppInfo().GetInstalledPath().empty());
}

TEST_F(DemoSetup, TheSlowVariantIsStillRunningAtFirstAndThenInstalls) {
    const std::wstring setup = CopySetup(temp_, L"demo_setup_slow");
    const std::wstring folder = temp_ / L"slow";
    UniqueHandle process(testing_support::StartProcess(install_runner::BuildSetupCommandLine(setup, folder, true)));
    ASSERT_TRUE(process);
    DWORD code = 0;
    // A third of the delay is too short for the run to end, so the wait must time out; the key
    // must not exist yet either.
    EXPECT_FALSE(testing_support::WaitForExit(process.get(), DEMO_SLOW_MS / 3, &code));
    EXPECT_FALSE(UninstallKeyExists());
    ASSERT_TRUE(testing_support::WaitForExit(process.get(), DEMO_SLOW_MS + kRunTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(UninstallKeyExists());
}

TEST(DemoPrograms, OnlyTheBuildsSetupProgramsCarryThePinnedSignature) {
    // The last two rows differ in kind: one has no signature, the other has a different signer's,
    // and both must be refused.
    const struct {
        const wchar_t* name;
        bool pinned;
    } cases[] = {
        {L"demo_setup.exe", true},          {L"demo_setup_slow.exe", true},
        {L"demo_setup_fail2.exe", true},    {L"demo_setup_crash.exe", true},
        {L"demo_setup_unsigned.exe", false}, {L"demo_setup_other_signer.exe", false},
    };
    for (const auto& c : cases) {
        const std::wstring path = BinDir() + c.name;
        UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        // Stops here if the program is missing, so a row expecting false cannot pass merely
        // because there was no file to check.
        ASSERT_TRUE(file) << WideToUtf8(c.name);
        EXPECT_EQ(HasPinnedSignature(file.get(), path), c.pinned) << WideToUtf8(c.name);
    }
}

// Compares three files with the same constant that the install test expects in DisplayVersion.
TEST(DemoPrograms, BothCarryThePackageVersion) {
    CAppInfo info;
    for (const wchar_t* name : {L"demo_setup.exe", L"demo_setup_slow.exe", L"demo_product.exe"}) {
        EXPECT_EQ(info.GetFileVersion(BinDir() + name), demo::kProductVersion) << WideToUtf8(name);
    }
}

}  // namespace
