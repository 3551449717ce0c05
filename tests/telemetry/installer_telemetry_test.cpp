// The real installer reports its start and its quit through Zel.dll. In the
// test namespace the built-in telemetry host does not resolve, so its lines
// wait in the outbox of the cache folder's library.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/single_instance.h"
#include "build_settings.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(InstallerTelemetry, StartAndQuitOfTheRealInstaller) {
    ASSERT_TRUE(InTestHarness());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t startMs =
        static_cast<int64_t>(((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) -
                              116444736000000000ULL) / 10000);
    DWORD pid = 0;
    HANDLE installer = StartProcess(Quoted(BinDir() + settings::kInstallerNameW + L".exe"), &pid);
    ASSERT_NE(installer, nullptr);
    HWND window = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (window = FindWindowW(kMainWindowClass, nullptr)) != nullptr; }, 30000));
    if (window) QuitInstaller(window);
    DWORD code = 99;
    if (!WaitForExit(installer, 30000, &code)) TerminateProcess(installer, 1);
    CloseHandle(installer);
    EXPECT_EQ(code, 0u);

    // The lines of this run, in order (process ids are reused: the time
    // tells them from earlier runs').
    std::vector<Json::Value> lines;
    for (const Json::Value& line : OutboxLines(GetCacheFolder() + L"Zel\\")) {
        if (line["pid"].asUInt() == pid && line["time_ms"].asInt64() >= startMs) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 5u);
    const Json::Value& install = lines.front();
    EXPECT_EQ(install["event"].asString(), "vSoftInstall");
    EXPECT_EQ(Property(install, "soft_package_name").asString(), settings::kInstallerName);
    EXPECT_EQ(Property(install, "install_type").asString(), WideToUtf8(L"安装器"));
    EXPECT_TRUE(Property(install, "is_first_install").isBool());
    EXPECT_TRUE(Property(install, "download_time").isInt());
    EXPECT_EQ(lines[1]["record"].asString(), "start");
    EXPECT_EQ(lines[2]["record"].asString(), "status");
    EXPECT_EQ(FieldTexts(lines[2], 52), std::vector<std::string>{"0001"});
    EXPECT_EQ(FieldTexts(lines[2], 53), std::vector<std::string>{settings::kInstallerName});

    const Json::Value& quitStatus = lines[lines.size() - 2];
    EXPECT_EQ(quitStatus["record"].asString(), "status");
    EXPECT_EQ(FieldTexts(quitStatus, 52), std::vector<std::string>{"0002"});
    const Json::Value& quit = lines.back();
    EXPECT_EQ(quit["event"].asString(), "vSoftQuit");
    EXPECT_EQ(Property(quit, "event_name").asString(), WideToUtf8(L"软件退出"));
}
