// What the main window decides while it is made, against the real registry
// of the prefix, a versioned program file and the reference package server
// on loopback (sealing through a real copy of Zel.dll).
#include "app/first_page.h"

#include <gtest/gtest.h>

#include "app/installer_state.h"
#include "app/messages.h"
#include "support/peer_fixture.h"
#include "package/app_info.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "telemetry/c_logger_server.h"
#include "support/telemetry_support.h"

using namespace testing_support;

namespace {

const std::wstring& LibraryFolder() {
    static const std::wstring folder = NewLibraryFolder();
    return folder;
}

CLoggerServer* Logger() {
    static CLoggerServer logger(ZelArchive(), LibraryFolder());
    return &logger;
}

// The installed product for one test: the uninstall key naming a program.
class Installation {
public:
    explicit Installation(const std::wstring& program) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        if (program.empty()) return;
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                       static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    ~Installation() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath); }
};

Json::Value Package(const std::string& version, const std::string& originSize = "4194304") {
    Json::Value package;
    package["info"]["package_name"] = "澄明数据恢复专家";
    if (!version.empty()) package["info"]["version"] = version;
    package["info"]["size"] = "1048576";
    package["info"]["origin_size"] = originSize;
    package["info"]["md5"] = "900150983cd24fb0d6963f7d28e17f72";
    package["urls"] = Json::Value(Json::arrayValue);
    Json::Value url;
    url["id"] = 1;
    url["url"] = "http://download.example.test/setup.exe";
    url["rank"] = 1;
    package["urls"].append(url);
    return package;
}

// A package record fed by a package server answering with package.
class PackageSource {
public:
    PackageSource(const Json::Value& package, const std::string& mode = "ok")
        : server_("package_server.py", Config(package, mode)) {
        PackageEndpoints endpoints;
        endpoints.host = endpoints.address = "127.0.0.1";
        endpoints.port = server_.port();
        record_ = std::make_unique<CPkgInfo>(endpoints, Logger());
    }
    bool ready() const { return server_.ready(); }
    CPkgInfo* record() { return record_.get(); }

private:
    static Json::Value Config(const Json::Value& package, const std::string& mode) {
        Json::Value config;
        config["address"] = "127.0.0.1";
        config["port"] = 0;
        config["mode"] = mode;
        config["package"] = package;
        return config;
    }
    PeerFixture server_;
    std::unique_ptr<CPkgInfo> record_;
};

size_t ReInstallEvents() {
    return Records(OutboxLines(LibraryFolder()), "event", "vReInstall").size();
}

// The network client of the package record reports through the test's logger.
class FirstPageTest : public NetTest {
protected:
    ILoggerServer* NetworkLogger() override { return Logger(); }
};

}  // namespace

TEST_F(FirstPageTest, ReinstallPageOnlyForAnUpToDateInstallation) {
    const std::wstring program = BinDir() + L"versioned_program.exe";  // 3.1.3.177
    const struct {
        const char* packageVersion;
        const char* mode;
        int page;
    } cases[] = {
        {"3.1.3.177", "ok", PAGE_REINSTALL},
        {"3.1.2.9", "ok", PAGE_REINSTALL},
        {"3.1", "ok", PAGE_REINSTALL},      // only the pieces both have count
        {"3.1.4", "ok", PAGE_BEGIN},
        {"", "ok", PAGE_BEGIN},             // an answer without a version
        {"3.1.3.177", "not-json", PAGE_BEGIN},  // failed exchange
    };
    Installation installed(program);
    CAppInfo app;
    ASSERT_EQ(app.GetInstalledPath(), program);
    for (const auto& c : cases) {
        PackageSource source(Package(c.packageVersion), c.mode);
        ASSERT_TRUE(source.ready());
        GetInstallerState().isReinstall = false;
        const size_t eventsBefore = ReInstallEvents();
        EXPECT_EQ(ChooseFirstPage(app.GetInstalledPath(), source.record(), &app, Logger()), c.page)
            << c.packageVersion << " " << c.mode;
        const bool reinstall = c.page == PAGE_REINSTALL;
        EXPECT_EQ(GetInstallerState().isReinstall, reinstall) << c.packageVersion;
        if (reinstall) {
            EXPECT_TRUE(WaitUntil([&] { return ReInstallEvents() == eventsBefore + 1; }, 5000)) << c.packageVersion;
        }
        EXPECT_EQ(ReInstallEvents(), eventsBefore + (reinstall ? 1 : 0)) << c.packageVersion;
    }
    GetInstallerState().isReinstall = false;
}

TEST_F(FirstPageTest, NoInstallationMeansTheBeginPageWithoutAsking) {
    PackageSource source(Package("3.1.3.177"));
    ASSERT_TRUE(source.ready());
    CAppInfo app;
    EXPECT_EQ(ChooseFirstPage(L"", source.record(), &app, Logger()), PAGE_BEGIN);
    EXPECT_FALSE(GetInstallerState().isReinstall);
}

TEST_F(FirstPageTest, SilentPackageServerIsWaitedForAboutTwoSeconds) {
    const std::wstring program = BinDir() + L"versioned_program.exe";
    Installation installed(program);
    CAppInfo app;
    PackageSource source(Package("3.1.3.177"), "silent");
    ASSERT_TRUE(source.ready());
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(ChooseFirstPage(program, source.record(), &app, Logger()), PAGE_BEGIN);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took, 1900u);  // 40 polls 50 ms apart
    EXPECT_EQ(source.record()->GetState(), PKG_PENDING);
    std::printf("first-page wait for a silent server: %llu ms\n", took);
}

TEST_F(FirstPageTest, InstallRootIsTheFirstVolumeWithRoom) {
    const std::string tebibyte = "1099511627776";
    const struct {
        std::string originSize;
        std::wstring root;
    } cases[] = {
        {"4194304", L"C:\\Program Files (x86)"},  // 32-bit program in a 64-bit prefix
        {tebibyte, L"F:\\"},                       // only the 64 TiB test drive has room
        {"219902325555200", L""},                   // 200 TiB: no volume (G: is read-only)
    };
    for (const auto& c : cases) {
        PackageSource source(Package("3.1.4", c.originSize));
        ASSERT_TRUE(source.ready());
        ASSERT_TRUE(WaitUntil([&] { return source.record()->GetState() == PKG_READY; }, 15000));
        const size_t before = Records(OutboxLines(LibraryFolder()), "event", "vInstallPathError").size();
        const std::wstring root = GetDefaultInstallRoot(source.record(), Logger());
        EXPECT_EQ(root, c.root) << c.originSize;
        if (c.root.empty()) {
            EXPECT_TRUE(WaitUntil(
                [&] {
                    auto events = Records(OutboxLines(LibraryFolder()), "event", "vInstallPathError");
                    return events.size() == before + 1 &&
                           Property(events.back(), "error_status").asString() == WideToUtf8(L"最大磁盘空间不足");
                },
                5000));
        }
    }
}

TEST_F(FirstPageTest, ProposedFolders) {
    EXPECT_EQ(DefaultInstallFolder(L"C:\\Program Files"), L"C:\\Program Files\\Brisol\\澄明数据恢复专家");
    EXPECT_EQ(DefaultInstallFolder(L"F:\\"), L"F:\\Brisol\\澄明数据恢复专家");
    EXPECT_EQ(InstalledFolder(L"D:\\Apps\\Brisol\\app.exe"), L"D:\\Apps\\Brisol");
}
