// Both address families over real loopback sockets: nginx on [::1] only,
// by literal and by a name the test hosts file maps to ::1 only; a name
// with both families whose IPv6 address drops SYNs; the own resolver's
// AAAA answer; the CONNECT tunnel to and through IPv6.
#include <gtest/gtest.h>

#include <cstdio>

#include "download/url_parts.h"
#include "net/http_message.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

constexpr size_t kFileBytes = 300000;

// Bytes that differ at every offset of a 251-byte cycle.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class DualStack : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        CreateDirectoryW((root_ / L"files").c_str(), nullptr);
        testing_support::WriteFileBytes(root_ / L"files\\setup.exe", Pattern(kFileBytes));
    }

    Json::Value Nginx(const std::string& address) const {
        Json::Value config;
        config["address"] = address;
        config["port"] = 0;
        config["root"] = UnixPath(root_.path());
        return config;
    }

    // GET of the test file over the connected client, with host in the
    // Host line: the body, which must be all of the file.
    static std::string GetFile(CTCPHttp& client, const std::string& host) {
        client.SendAll(BuildGetRequest(host, "/files/setup.exe"));
        std::vector<std::string> lines;
        std::string status;
        const int64_t length = client.ReadResponseHeader(&lines, &status);
        EXPECT_EQ(status, "200") << host;
        return client.ReadBody(length);
    }

    testing_support::TempFolder root_{kSharedTemp};
};

ProxySetting HttpProxy(const std::string& host, uint16_t port) {
    ProxySetting setting;
    setting.proxyType = 1;
    setting.proxyHost = host;
    setting.proxyPort = port;
    return setting;
}

}  // namespace

TEST_F(DualStack, DownloadsFromNginxOnIPv6LoopbackByLiteralAndByName) {
    PeerFixture server("nginx_fixture.py", Nginx("::1"));
    ASSERT_TRUE(server.ready()) << server.Error();
    const std::string port = std::to_string(server.port());
    // The URLs as the package server would give them.
    for (const std::string url : {"http://[::1]:" + port + "/files/setup.exe",
                                  "http://v6only.brisol.example:" + port + "/files/setup.exe"}) {
        const UrlParts parts = SplitUrl(url);
        CTCPHttp client(parts.host, parts.port);
        client.SetTimeouts(10000, 10000);
        client.ConnectOnce();
        EXPECT_EQ(client.connectedFamily(), AF_INET6) << url;
        EXPECT_EQ(client.address(), 0xFFFFFFFFu) << "no IPv4 address for " << url;
        // nginx refuses a Host line of "::1" without brackets (400).
        EXPECT_EQ(GetFile(client, parts.host), Pattern(kFileBytes)) << url;
    }
}

TEST_F(DualStack, ANameWithBothFamiliesConnectsOverIPv4WhenIPv6DropsSyns) {
    // A full backlog on [::1]:port answers no SYN; 127.0.0.1:port listens.
    Json::Value dropping;
    dropping["address"] = "::1";
    dropping["never_accept"] = true;
    PeerFixture v6("proxy_fixture.py", dropping);
    ASSERT_TRUE(v6.ready()) << v6.Error();
    UniqueSocket v4(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(v6.port());
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(v4.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << WSAGetLastError();
    ASSERT_EQ(listen(v4.get(), SOMAXCONN), 0);

    CTCPClient client;
    // A connect time-out would take all of the send time-out.
    constexpr int kConnectBoundMs = 30000;
    client.SetTimeouts(kConnectBoundMs, kConnectBoundMs);
    client.Resolve("dual.brisol.example", v6.port());
    ASSERT_EQ(client.addresses().size(), 2u);
    ASSERT_EQ(client.addresses()[0].family(), AF_INET6) << "the system's order puts ::1 first";
    EXPECT_EQ(client.address(), htonl(INADDR_LOOPBACK));
    const ULONGLONG ms = Elapsed([&] { client.ConnectOnce(); });
    EXPECT_EQ(client.connectedFamily(), AF_INET);
    UniqueSocket accepted(accept(v4.get(), nullptr, nullptr));
    EXPECT_TRUE(accepted) << "the connection reached the IPv4 listener";
    // The stagger plus a little, far below the connect's own bound.
    EXPECT_LT(ms, static_cast<ULONGLONG>(kConnectBoundMs / 3));
    std::printf("IPv6 dropping SYNs: connected over IPv4 after %llu ms (stagger %d ms)\n", ms, kFamilyStaggerMs);
}

TEST_F(DualStack, OwnResolverAsksForAaaaWhenNoAComesAndConnectsOverIPv6) {
    PeerFixture server("nginx_fixture.py", Nginx("::1"));
    ASSERT_TRUE(server.ready()) << server.Error();
    Json::Value dns;
    dns["address"] = "127.0.1.34";
    dns["port"] = 53;
    Json::Value none;
    none["answers"] = Json::Value(Json::arrayValue);
    Json::Value aaaa;
    aaaa["type"] = "AAAA";
    aaaa["address"] = "::1";
    Json::Value v6;
    v6["answers"].append(aaaa);
    dns["queries"].append(none);
    dns["queries"].append(v6);
    PeerFixture resolver("dns_fixture.py", dns);
    ASSERT_TRUE(resolver.ready()) << resolver.Error();

    CTCPHttp client("127.0.0.1", server.port());  // constructed on a literal: no resolver asked
    client.SetResolver(1, "127.0.1.34");
    client.Resolve("mirror6.test", server.port());
    EXPECT_EQ(client.host(), "mirror6.test") << "the name stays for the Host line";
    const std::string second = resolver.Read("query-1.bin");
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(second.substr(second.size() - 4), std::string("\0\x1C\0\1", 4)) << "the second query is AAAA";
    client.SetTimeouts(10000, 10000);
    client.ConnectOnce();
    EXPECT_EQ(client.connectedFamily(), AF_INET6);
    EXPECT_EQ(GetFile(client, client.host()), Pattern(kFileBytes));
}

TEST_F(DualStack, TunnelsToAnIPv6OriginAndThroughAnIPv6Proxy) {
    const struct {
        const char* proxy;
        const char* origin;  // the host the client asks the proxy for
        const char* nginx;
        const char* connectHost;  // as the CONNECT line writes it
        int proxyFamily;
    } cases[] = {
        {"127.0.0.1", "::1", "::1", "[::1]", AF_INET},
        {"::1", "127.0.0.1", "127.0.0.1", "127.0.0.1", AF_INET6},
        {"::1", "v6only.brisol.example", "::1", "v6only.brisol.example", AF_INET6},
    };
    for (const auto& c : cases) {
        PeerFixture server("nginx_fixture.py", Nginx(c.nginx));
        ASSERT_TRUE(server.ready()) << server.Error();
        Json::Value config;
        config["address"] = c.proxy;
        config["connections"].append(Json::Value(Json::objectValue));
        PeerFixture proxy("proxy_fixture.py", config);
        ASSERT_TRUE(proxy.ready()) << proxy.Error();

        CTCPHttp client(c.origin, server.port());
        client.SetTimeouts(10000, 10000);
        client.SetProxy(HttpProxy(c.proxy, proxy.port()));
        client.ConnectOnce();
        EXPECT_EQ(client.connectedFamily(), c.proxyFamily) << c.proxy;
        EXPECT_EQ(GetFile(client, c.origin), Pattern(kFileBytes)) << c.proxy << " " << c.origin;
        EXPECT_EQ(proxy.Read("conn-0.bin"),
                  "CONNECT " + std::string(c.connectHost) + ":" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
    }
}
