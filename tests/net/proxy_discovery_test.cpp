// DiscoverProxy on the prefix's own Internet settings, as WinHTTP reads
// them: the static list, and an auto-config script served on loopback.
#include <gtest/gtest.h>

#include "net/proxy_discovery.h"
#include "peer_fixture.h"

using namespace net_testing;

namespace {

class ProxyDiscovery : public NetTest {};

constexpr unsigned kStatic = 2;
constexpr unsigned kScript = 4;

ProxySetting Discover() {
    ProxySetting setting;
    setting.proxyType = 7;  // reset by every call
    DiscoverProxy("http://dl.example.test", &setting);
    return setting;
}

}  // namespace

TEST_F(ProxyDiscovery, StaticProxyListOfTheUserSettings) {
    const struct {
        const char* list;
        int type;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"http=p1:81;https=p2:443", 1, "p1", 81},
        {"p1:82;http=p2:80", 1, "p2", 80},
        {"socks=s1:1080", 0, "", 0},
    };
    for (const auto& c : cases) {
        ScopedProxySettings user(kStatic, c.list, "");
        const ProxySetting setting = Discover();
        EXPECT_EQ(setting.proxyType, c.type) << c.list;
        if (c.type == 1) {
            EXPECT_EQ(setting.proxyHost, c.host) << c.list;
            EXPECT_EQ(setting.proxyPort, c.port) << c.list;
        }
    }
}

TEST_F(ProxyDiscovery, NoConfigurationMeansDirect) {
    ScopedProxySettings user(1, "", "");
    EXPECT_EQ(Discover().proxyType, 0);
}

TEST_F(ProxyDiscovery, AutoConfigScriptChoosesTheProxy) {
    PeerFixture script("http_fixture.py",
                       HttpAnswering("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                                     "Connection: close\r\n\r\n"
                                     "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.7:3128; DIRECT\"; }\n"));
    ASSERT_TRUE(script.ready());
    // The static list is there too, but a configured script decides.
    ScopedProxySettings user(kScript | kStatic, "static.example:1",
                             "http://127.0.0.1:" + std::to_string(script.port()) + "/proxy.pac");
    const ProxySetting setting = Discover();
    EXPECT_EQ(setting.proxyType, 1);
    EXPECT_EQ(setting.proxyHost, "127.0.0.7");
    EXPECT_EQ(setting.proxyPort, 3128);
    EXPECT_NE(script.Read("conn-0.bin").find("GET /proxy.pac"), std::string::npos);
}

TEST_F(ProxyDiscovery, AScriptThatCannotBeFetchedMeansDirectEvenWithAStaticList) {
    ScopedProxySettings user(kScript | kStatic, "static.example:1",
                             "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/proxy.pac");
    EXPECT_EQ(Discover().proxyType, 0);
}

TEST_F(ProxyDiscovery, AScriptServerThatNeverAnswersCostsABoundedWaitOnly) {
    Json::Value stall;
    stall["sleep"] = 60;  // accepts, reads, answers nothing
    Json::Value config = HttpNotReading(stall);
    config["lifetime"] = 60;
    PeerFixture script("http_fixture.py", config);
    ASSERT_TRUE(script.ready());
    ScopedProxySettings user(kScript, "", "http://127.0.0.1:" + std::to_string(script.port()) + "/proxy.pac");
    ProxySetting setting;
    const ULONGLONG ms = Elapsed([&] { setting = Discover(); });
    EXPECT_EQ(setting.proxyType, 0);
    EXPECT_LT(ms, 15000u) << "the script server would hold the discovery for a minute";
    std::printf("silent auto-config server: %llu ms\n", ms);
}
