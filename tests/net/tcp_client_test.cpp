// CTCPClient on its own: resolving, time-outs, the direct connect and the
// proxy path of one connection attempt (no proxy discovery here).
#include <gtest/gtest.h>

#include <thread>

#include "net/tcp_client.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

class TcpClient : public NetTest {};

Json::Value ProxyAnswering(const std::string& answer, uint16_t upstreamPort = 0) {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["repeat_last"] = true;
    Json::Value connection;
    connection["answer"] = answer;
    if (upstreamPort != 0) connection["upstream"] = "127.0.0.1:" + std::to_string(upstreamPort);
    config["connections"].append(connection);
    return config;
}

// A listener whose backlog is full and that never accepts.
Json::Value NeverAccepting() {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["never_accept"] = true;
    return config;
}

ProxySetting HttpProxy(const std::string& host, uint16_t port, int type = 1) {
    ProxySetting setting;
    setting.proxyType = type;
    setting.proxyHost = host;
    setting.proxyPort = port;
    return setting;
}

}  // namespace

TEST_F(TcpClient, StartsWithTheDocumentedFields) {
    CTCPClient client;
    EXPECT_EQ(client.host(), "");
    EXPECT_EQ(client.address(), 0xFFFFFFFFu);
    EXPECT_EQ(client.netPort(), 0xFFFF);
    EXPECT_EQ(client.recvTimeoutMs(), -1);
    EXPECT_EQ(client.sendTimeoutMs(), -1);
    EXPECT_EQ(client.failureCount(), 0);
    EXPECT_EQ(client.socketHandle(), INVALID_SOCKET);
    EXPECT_EQ(client.proxy().proxyType, 0);
    EXPECT_EQ(client.resolverMode(), 0);
}

TEST_F(TcpClient, ResolvesWithTheSystemResolverOrThrows) {
    CTCPClient client;
    EXPECT_EQ(client.Resolve("localhost", 8080), htons(8080));
    EXPECT_EQ(client.host(), "localhost");
    EXPECT_EQ(client.port(), 8080);
    EXPECT_EQ(client.address(), htonl(INADDR_LOOPBACK));
    client.Resolve("127.0.0.9", 81);
    EXPECT_EQ(client.address(), htonl(0x7F000009));

    EXPECT_EQ(ThrownText([&] { client.Resolve("no-such-host.test", 80); }), "Can't resolve host name");
    client.SetResolver(2, "");
    EXPECT_EQ(ThrownText([&] { client.Resolve("localhost", 80); }), "Can't resolve host name");
}

TEST_F(TcpClient, TimeoutsApplyToTheOpenSocketAndToLaterOnes) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", server.port());
    client.ConnectOnce();
    auto option = [&](int name) {
        DWORD value = 12345;
        int size = sizeof value;
        getsockopt(client.socketHandle(), SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size);
        return value;
    };
    client.SetTimeouts(1500, 2500);
    EXPECT_EQ(option(SO_RCVTIMEO), 1500u);
    EXPECT_EQ(option(SO_SNDTIMEO), 2500u);
    client.ConnectOnce();  // a new socket gets them too
    EXPECT_EQ(option(SO_RCVTIMEO), 1500u);
    EXPECT_EQ(option(SO_SNDTIMEO), 2500u);
    EXPECT_EQ(client.recvTimeoutMs(), 1500);
}

TEST_F(TcpClient, DirectConnectToAClosedPortFails) {
    CTCPClient client;
    client.Resolve("127.0.0.1", ClosedPort());
    EXPECT_EQ(ThrownText([&] { client.ConnectOnce(); }), "Connect failed");
    // The object stays usable.
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    client.Resolve("127.0.0.1", server.port());
    EXPECT_EQ(ThrownText([&] { client.ConnectOnce(); }), "(nothing)");
}

TEST_F(TcpClient, ProxyPathSendsConnectAndTunnelsAfterA200) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntunnel"));
    ASSERT_TRUE(server.ready());
    PeerFixture proxy("proxy_fixture.py", ProxyAnswering("200"));
    ASSERT_TRUE(proxy.ready());
    {
        CXMutexLock lock(settings().lock);
        settings().proxyType = 1;
        settings().proxyHost = "localhost";  // resolved by the system resolver
        settings().proxyPort = proxy.port();
    }
    // The CONNECT line names the target as the client knows it: here the
    // name the system resolver took (the proxy resolves it again).
    CTCPHttp client("localhost", server.port());
    EXPECT_EQ(client.Get("/through", "origin.example"), "tunnel");
    EXPECT_EQ(proxy.Read("conn-0.bin"),
              "CONNECT localhost:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(server.Read("conn-0.bin"), "GET /through HTTP/1.0\r\nHost: origin.example\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.failureCount(), 0);
}

TEST_F(TcpClient, ProxyPathFailures) {
    PeerFixture refusing("proxy_fixture.py", ProxyAnswering("407"));
    PeerFixture silent("proxy_fixture.py", ProxyAnswering("none"));
    ASSERT_TRUE(refusing.ready());
    ASSERT_TRUE(silent.ready());
    const struct {
        const char* what;
        ProxySetting proxy;
        const char* thrown;
    } cases[] = {
        {"407", HttpProxy("127.0.0.1", refusing.port()), "Proxy failed"},
        {"closed without answer", HttpProxy("127.0.0.1", silent.port()), "Proxy failed"},
        {"refused", HttpProxy("127.0.0.1", ClosedPort()), "Can't connect proxy server"},
        {"unresolvable host", HttpProxy("proxy.no-such-name.test", 8080), "Can't connect proxy server"},
        {"type 2", HttpProxy("127.0.0.1", refusing.port(), 2), "Proxy not support"},
    };
    for (const auto& c : cases) {
        CTCPClient client;
        client.Resolve("127.0.0.1", 443);
        client.SetProxy(c.proxy);
        EXPECT_EQ(ThrownText([&] { client.ConnectOnce(); }), c.thrown) << c.what;
    }
    EXPECT_EQ(refusing.Read("conn-0.bin"), "CONNECT 127.0.0.1:443 HTTP/1.1\r\n\r\n");
}

TEST_F(TcpClient, ProxyConnectWaitsOneSecondForAListenerThatNeverAccepts) {
    PeerFixture stalled("proxy_fixture.py", NeverAccepting());
    ASSERT_TRUE(stalled.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", 80);
    client.SetProxy(HttpProxy("127.0.0.1", stalled.port()));
    std::string thrown;
    const ULONGLONG ms = Elapsed([&] { thrown = ThrownText([&] { client.ConnectOnce(); }); });
    EXPECT_EQ(thrown, "Can't connect proxy server");
    // The wait is the one second, not an immediate failure nor the system's
    // own connect time-out.
    EXPECT_GE(ms, 900u);
    EXPECT_LT(ms, 5000u);
    std::printf("proxy connect wait: %llu ms\n", ms);
}

TEST_F(TcpClient, AbortWakesAWaitingReceiveAndStopsLaterConnects) {
    Json::Value stall;
    stall["sleep"] = 10;  // answers nothing while the test runs
    PeerFixture silent("http_fixture.py", HttpNotReading(stall));
    ASSERT_TRUE(silent.ready());

    CTCPClient client;
    client.Resolve("127.0.0.1", silent.port());
    client.SetTimeouts(8000, 8000);
    client.ConnectOnce();
    std::string thrown;
    std::thread waiting([&] {
        char byte = 0;
        thrown = ThrownText([&] { client.RecvExact(&byte, 1); });
    });
    Sleep(200);
    const ULONGLONG ms = Elapsed([&] {
        client.Abort();
        waiting.join();
    });
    EXPECT_FALSE(thrown.empty());
    EXPECT_LT(ms, 2000u) << "the receive would wait 8 s";
    EXPECT_TRUE(client.aborted());
    // The handle is still the client's: only its own thread closes it, so
    // no other socket can get its value meanwhile.
    const SOCKET handle = client.socketHandle();
    ASSERT_NE(handle, INVALID_SOCKET);
    int type = 0;
    int size = sizeof type;
    EXPECT_EQ(getsockopt(handle, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    client.Close();
    EXPECT_EQ(client.socketHandle(), INVALID_SOCKET);
    // No new connection, and no proxy discovery as a retry.
    EXPECT_EQ(ThrownText([&] { client.Connect(); }), "user cancel");
    EXPECT_EQ(client.failureCount(), 0);
}

TEST_F(TcpClient, ADirectConnectWaitsAtMostTheSendTimeout) {
    PeerFixture stalled("proxy_fixture.py", NeverAccepting());
    ASSERT_TRUE(stalled.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", stalled.port());
    client.SetTimeouts(1500, 1500);
    std::string thrown;
    const ULONGLONG ms = Elapsed([&] { thrown = ThrownText([&] { client.ConnectOnce(); }); });
    EXPECT_EQ(thrown, "Connect failed");
    EXPECT_LT(ms, 10000u) << "the system's own connect waits minutes";
    std::printf("direct connect to a listener that never accepts: %llu ms\n", ms);
}

TEST_F(TcpClient, AConnectReplyIsReadToItsBlankLineHoweverItIsSplit) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_TRUE(server.ready());
    // An HTTP fixture plays the proxy: it reads the CONNECT, answers in
    // pieces, then plays the tunnelled server.
    const char* const pieces[][3] = {
        {"HTTP/1.1 200 Conn", "ection established\r\nVia: p\r\n", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"H", "TTP/1.0 200 OK\n", "\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    };
    for (const auto& split : pieces) {
        Json::Value config;
        config["address"] = "127.0.0.1";
        Json::Value connection;
        connection["steps"] = SendSteps({{split[0], 0.2}, {split[1], 0.2}, {split[2], 0.2}});
        config["connections"].append(connection);
        PeerFixture proxy("http_fixture.py", config);
        ASSERT_TRUE(proxy.ready());
        CTCPHttp http("127.0.0.1", server.port());
        http.SetTimeouts(3000, 3000);
        http.SetProxy(HttpProxy("127.0.0.1", proxy.port()));
        http.ConnectOnce();
        http.SendAll("GET / HTTP/1.0\r\n\r\n");
        std::vector<std::string> lines;
        std::string status;
        EXPECT_EQ(http.ReadResponseHeader(&lines, &status), 2) << split[0];
        EXPECT_EQ(status, "200") << split[0];
        char body[2];
        http.RecvExact(body, 2);
        EXPECT_EQ(std::string(body, 2), "ok");
    }
}
