// The installed-application record against the prefix's real registry.
#include "package/app_info.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "platform/paths.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Writes the uninstall key for one test and removes it afterwards.
class UninstallKey {
public:
    UninstallKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath); }
    ~UninstallKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath); }

    void SetDisplayIcon(const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
};

std::wstring VersionedProgram() { return BinDir() + L"versioned_program.exe"; }

}  // namespace

TEST(AppInfo, DisplayIconDecidesWhetherTheProductIsInstalled) {
    TempFolder dir;
    const struct {
        const char* name;
        std::wstring displayIcon;
        std::wstring path;
        std::wstring version;
    } cases[] = {
        {"program with a version", VersionedProgram(), VersionedProgram(), L"3.1.3.177"},
        {"icon index appended", VersionedProgram() + L",0", L"", L""},
        {"missing file", dir / L"gone.exe", L"", L""},
        {"a folder", dir.path(), L"", L""},
        {"empty value", L"", L"", L""},
        {"program without a version", BinDir() + L"exit_code_helper.exe",
         BinDir() + L"exit_code_helper.exe", L""},
    };
    for (const auto& c : cases) {
        UninstallKey key;
        key.SetDisplayIcon(c.displayIcon);
        CAppInfo info;
        EXPECT_EQ(info.GetInstalledPath(), c.path) << c.name;
        EXPECT_EQ(info.GetInstalledVersion(), c.version) << c.name;
    }
}

TEST(AppInfo, NotInstalledWithoutTheKeyAndRefreshSeesANewInstallation) {
    UninstallKey key;
    CAppInfo info;
    EXPECT_EQ(info.GetInstalledPath(), L"");
    EXPECT_EQ(info.GetInstalledVersion(), L"");

    key.SetDisplayIcon(VersionedProgram());
    EXPECT_EQ(info.GetInstalledPath(), L"");  // unchanged until Refresh
    EXPECT_TRUE(info.Refresh());
    EXPECT_EQ(info.GetInstalledPath(), VersionedProgram());
    EXPECT_EQ(info.GetInstalledVersion(), L"3.1.3.177");
}

TEST(AppInfo, FileVersionOfProgramsAndOfTheRunningProgram) {
    CAppInfo info;
    const std::string installer = settings::kProductVersion;
    EXPECT_EQ(info.GetFileVersion(BinDir() + settings::kInstallerNameW + L".exe"),
              std::wstring(installer.begin(), installer.end()));
    EXPECT_EQ(info.GetFileVersion(VersionedProgram()), L"3.1.3.177");
    EXPECT_EQ(info.GetFileVersion(BinDir() + L"exit_code_helper.exe"), L"");
    EXPECT_EQ(info.GetFileVersion(BinDir() + L"missing.exe"), L"");
    // This test program has no version resource...
    EXPECT_EQ(info.GetFileVersion(L""), L"");
    // ...the stand-in program reads its own.
    TempFolder dir;
    HANDLE child = StartProcess(Quoted(VersionedProgram()) + L" " + Quoted(dir / L"v.txt"));
    ASSERT_NE(child, nullptr);
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(child, 30000, &code));
    CloseHandle(child);
    EXPECT_EQ(ReadFileBytes(dir / L"v.txt"), "3.1.3.177");
}

TEST(AppInfo, FirstUseFromManyThreadsMakesOneRecord) {
    std::vector<IAppInfo*> seen(8, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = GetAppInfo();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (IAppInfo* p : seen) EXPECT_EQ(p, seen[0]);
}
