// The real installer asks the package server at start and quits at once,
// also while the server keeps it waiting. In the test namespace the
// server's name is 127.0.0.80 (tests/harness/hosts).
#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "build_settings.h"
#include "support/peer_fixture.h"
#include "platform/strings.h"
#include "support/telemetry_support.h"

using namespace testing_support;

namespace {
class InstallerExchange : public NetTest {};
}  // namespace

TEST_F(InstallerExchange, QuitsAtOnceWhileThePackageServerIsSilent) {
    Json::Value config;
    config["address"] = "127.0.0.80";
    config["port"] = settings::kPackagePort;
    config["mode"] = "silent";
    config["package"]["info"] = Json::Value(Json::objectValue);
    config["package"]["urls"] = Json::Value(Json::arrayValue);
    PeerFixture server("package_server.py", config);
    ASSERT_TRUE(server.ready());

    HANDLE installer = StartProcess(Quoted(BinDir() + settings::kInstallerNameW + L".exe"));
    ASSERT_NE(installer, nullptr);
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindWindowW(kMainWindowClass, nullptr)) != nullptr; },
                          30000));
    // Its worker has sent the sealed request with the installer's version.
    const std::string log = server.Read("requests.jsonl", 15000);
    ASSERT_FALSE(log.empty());
    const Json::Value request = testing_support::ParseJson(SplitNarrow(log, "\n").front())["request"];
    EXPECT_EQ(request["app_id"].asString(), settings::kAppId);
    EXPECT_EQ(request["version"].asString(), settings::kProductVersion);

    QuitInstaller(window);
    DWORD code = 99;
    const ULONGLONG took = Elapsed([&] { EXPECT_TRUE(WaitForExit(installer, 30000, &code)); });
    CloseHandle(installer);
    EXPECT_EQ(code, 0u);
    // The worker's receive would wait 5 s for the silent server.
    EXPECT_LT(took, 3000u) << took << " ms";
}
