// Connect's one retry: through the proxy of the user's settings after an
// odd failure, directly after an even one; what worked becomes the
// process-wide setting and is reported once.
#include <gtest/gtest.h>

#include "net/tcp_http.h"
#include "support/peer_fixture.h"
#include "platform/encoding.h"
#include "support/recording_logger.h"

using namespace testing_support;

namespace {

class ConnectRetry : public NetTest {};

const char kBody[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";

Json::Value Proxy(std::initializer_list<const char*> answers, uint16_t upstream, bool repeat = true) {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["repeat_last"] = repeat;
    for (const char* answer : answers) {
        Json::Value connection;
        connection["answer"] = answer;
        connection["upstream"] = "127.0.0.1:" + std::to_string(upstream);
        config["connections"].append(connection);
    }
    return config;
}

std::string StaticList(const PeerFixture& proxy) { return "http=127.0.0.1:" + std::to_string(proxy.port()); }

std::vector<RecordedEvent> NetworkChecks() {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& event : RecordedEvents()) {
        if (event.name == "vNetworkCheck") out.push_back(event);
    }
    return out;
}

}  // namespace

TEST_F(ConnectRetry, AFirstFailureDiscoversTheProxyAndRetriesThroughIt) {
    PeerFixture server("http_fixture.py", HttpAnswering(kBody));
    ASSERT_TRUE(server.ready());
    PeerFixture proxy("proxy_fixture.py", Proxy({"200"}, server.port()));
    ASSERT_TRUE(proxy.ready());
    ScopedProxySettings user(2, StaticList(proxy), "");

    const uint16_t unreachable = ClosedPort();
    CTCPHttp client("127.0.0.1", unreachable);
    EXPECT_EQ(client.Get("/setup.exe", "dl.example"), "body");
    EXPECT_EQ(client.failureCount(), 1);
    EXPECT_EQ(client.proxy().proxyType, 1);
    EXPECT_EQ(client.proxy().proxyHost, "127.0.0.1");
    EXPECT_EQ(client.proxy().proxyPort, proxy.port());
    EXPECT_EQ(proxy.Read("conn-0.bin"), "CONNECT 127.0.0.1:" + std::to_string(unreachable) + " HTTP/1.1\r\n\r\n");
    {
        CXMutexLock lock(settings().lock);
        EXPECT_EQ(settings().proxyType, 1);
        EXPECT_EQ(settings().proxyHost, "127.0.0.1");
        EXPECT_EQ(settings().proxyPort, proxy.port());
    }
    std::vector<RecordedEvent> checks = NetworkChecks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].strings["network_type"], WideToUtf8(L"网络代理"));
    EXPECT_EQ(checks[0].ints["conn_type"], 1);
    EXPECT_EQ(checks[0].strings["host_name"], "127.0.0.1");

    // A later client starts with what worked, without asking the system:
    // the user's settings no longer name the proxy.
    ScopedProxySettings none(1, "", "");
    CTCPHttp later("127.0.0.1", unreachable);
    EXPECT_EQ(later.Get("/setup.exe", "dl.example"), "body");
    EXPECT_EQ(later.failureCount(), 0);
    EXPECT_FALSE(proxy.Read("conn-1.bin").empty());
    EXPECT_EQ(NetworkChecks().size(), 1u);
}

TEST_F(ConnectRetry, AReusedClientDiscoversOnOddFailuresAndGoesDirectOnEvenOnes) {
    PeerFixture server("http_fixture.py", HttpAnswering(kBody));
    ASSERT_TRUE(server.ready());
    PeerFixture proxy("proxy_fixture.py", Proxy({"200", "407", "407", "200"}, server.port(), false));
    ASSERT_TRUE(proxy.ready());
    ScopedProxySettings user(2, StaticList(proxy), "");
    CTCPHttp client("127.0.0.1", ClosedPort());

    // Failure 1 (direct): discovery, through the proxy.
    EXPECT_EQ(client.Get("/a", "h"), "body");
    EXPECT_EQ(client.failureCount(), 1);
    // Failure 2 (the proxy answers 407): the retry goes direct and fails.
    EXPECT_EQ(ThrownText([&] { client.Get("/a", "h"); }), "Connect failed");
    EXPECT_EQ(client.failureCount(), 2);
    EXPECT_FALSE(proxy.Read("conn-1.bin").empty());
    Sleep(200);
    EXPECT_FALSE(proxy.Has("conn-2.bin")) << "an even failure must not go through the proxy again";
    // Failure 3 (407 again): discovery again, through the proxy.
    EXPECT_EQ(client.Get("/a", "h"), "body");
    EXPECT_EQ(client.failureCount(), 3);
    EXPECT_FALSE(proxy.Read("conn-3.bin").empty());

    // Two successful retries, one report.
    EXPECT_EQ(NetworkChecks().size(), 1u);
}

TEST_F(ConnectRetry, ARetryThatWentDirectReportsTypeZeroWithoutHost) {
    PeerFixture server("http_fixture.py", HttpAnswering(kBody));
    ASSERT_TRUE(server.ready());
    ScopedProxySettings user(1, "", "");
    {
        // A proxy that worked once and is gone now.
        CXMutexLock lock(settings().lock);
        settings().proxyType = 1;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = ClosedPort();
    }
    CTCPHttp client("127.0.0.1", server.port());
    EXPECT_EQ(client.Get("/a", "h"), "body");
    std::vector<RecordedEvent> checks = NetworkChecks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].ints["conn_type"], 0);
    EXPECT_EQ(checks[0].strings["host_name"], "");
    CXMutexLock lock(settings().lock);
    EXPECT_EQ(settings().proxyType, 0);
}

TEST_F(ConnectRetry, TwoFailedAttemptsThrowAndChangeNothing) {
    ScopedProxySettings user(1, "", "");
    CTCPHttp client("127.0.0.1", ClosedPort());
    EXPECT_EQ(ThrownText([&] { client.Head("h", "/", nullptr, nullptr); }), "Connect failed");
    EXPECT_EQ(client.failureCount(), 1);
    EXPECT_TRUE(NetworkChecks().empty());
    CXMutexLock lock(settings().lock);
    EXPECT_EQ(settings().proxyType, 0);
    EXPECT_EQ(settings().proxyHost, "");
}
