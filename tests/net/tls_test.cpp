// TLS under the HTTP exchange, against Debian's nginx with the test PKI
// (cmake/TestPki.cmake; its root is trusted in the test prefix only): the
// exchange over TLS, every bad certificate and protocol refused with its
// status and no request sent, a stalled handshake, a plain server on an
// https port, and TLS inside a proxy's CONNECT tunnel.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/http_message.h"
#include "net/tcp_http.h"
#include "net/tls_records.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

constexpr uint32_t kExpired = 0x800B0101u;       // CERT_E_EXPIRED
constexpr uint32_t kUntrustedRoot = 0x800B0109u; // CERT_E_UNTRUSTEDROOT
constexpr uint32_t kWrongName = 0x800B010Fu;     // CERT_E_CN_NO_MATCH
constexpr uint32_t kUnsupportedProtocol = 0x80090302u;  // SEC_E_UNSUPPORTED_FUNCTION

class Tls : public NetTest {
protected:
    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
        return bytes;
    }

    void SetUp() override {
        NetTest::SetUp();
        CreateDirectoryW((root_ / L"files").c_str(), nullptr);
        testing_support::WriteFileBytes(root_ / L"files\\setup.exe", Pattern(300000));
    }

    // nginx on 127.0.0.1 with TLS and the certificate pair name (.pem/.key).
    Json::Value Server(const char* name, const char* protocols = nullptr, const char* ciphers = nullptr) const {
        Json::Value config = TlsNginx(UnixPath(root_.path()), name);
        if (protocols) config["tls"]["protocols"] = protocols;
        if (ciphers) config["tls"]["ciphers"] = ciphers;
        return config;
    }

    testing_support::TempFolder root_{kSharedTemp};
};

std::string Body(CTCPHttp& client, const std::string& host, int64_t from, int64_t to, std::string* status) {
    client.Connect();
    client.SendAll(BuildRangedGetRequest(host, "/files/setup.exe", from, to));
    std::vector<std::string> lines;
    const int64_t length = client.ReadResponseHeader(&lines, status);
    return client.ReadBody(length);
}

}  // namespace

TEST_F(Tls, RangesAndHeadOverHttpsAreByteExact) {
    PeerFixture server("nginx_fixture.py", Server("server"));
    ASSERT_TRUE(server.ready()) << server.Error();
    CTCPHttp client("tls.brisol.example", server.port());
    client.SetTimeouts(5000, 5000);
    client.UseTls("tls.brisol.example");
    std::string status;
    // Longer than a record (16 KiB) and not a multiple of one.
    EXPECT_EQ(Body(client, "tls.brisol.example", 1001, 250000, &status), Pattern(300000).substr(1001, 249000));
    EXPECT_EQ(status, "206");
    EXPECT_EQ(client.tlsStatus(), 0u);
    std::vector<std::string> lines;
    EXPECT_EQ(client.Head("tls.brisol.example", "/files/setup.exe", &lines, &status), 300000);
    EXPECT_EQ(status, "200");
    EXPECT_NE(server.Read("access.log").find("GET /files/setup.exe HTTP/1.1 \"bytes=1001-250000\" 206 249000"),
              std::string::npos)
        << server.Read("access.log");
}

TEST_F(Tls, EveryBadCertificateOrProtocolEndsTheConnectWithItsStatusAndSendsNothing) {
    const struct {
        const char* what;
        Json::Value config;
        const char* host;
        uint32_t status;
    } cases[] = {
        {"expired", Server("expired"), "tls-expired.brisol.example", kExpired},
        {"another host's", Server("wrong_host"), "tls-wronghost.brisol.example", kWrongName},
        {"self-signed", Server("self_signed"), "tls-self.brisol.example", kUntrustedRoot},
        // Only TLS 1.0 and 1.1, which Debian's OpenSSL still speaks at
        // security level 0. Wine's provider ignores the disabled protocols
        // and completes such a handshake; our protocol check then ends it
        // before a byte of the request goes out.
        {"TLS 1.0/1.1 only", Server("server", "TLSv1 TLSv1.1", "DEFAULT@SECLEVEL=0"), "tls.brisol.example",
         kUnsupportedProtocol},
    };
    for (const auto& c : cases) {
        PeerFixture server("nginx_fixture.py", c.config);
        ASSERT_TRUE(server.ready()) << c.what << ": " << server.Error();
        CTCPHttp client(c.host, server.port());
        client.SetTimeouts(5000, 5000);
        client.UseTls(c.host);
        std::vector<std::string> lines;
        std::string status;
        EXPECT_NE(ThrownText([&] { client.Head(c.host, "/files/setup.exe", &lines, &status); }), "(nothing)")
            << c.what;
        EXPECT_EQ(client.tlsStatus(), c.status) << c.what << ": " << TlsStatusText(client.tlsStatus());
        EXPECT_TRUE(lines.empty()) << c.what;
        // The server never saw a request.
        EXPECT_EQ(server.Read("access.log", 0).find("HEAD"), std::string::npos) << c.what;
    }
}

TEST_F(Tls, APeerThatStallsTheHandshakeEndsItAsTimedOut) {
    // Accepts TCP (the backlog does) and never answers the client's hello.
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    CTCPHttp client("tls-stall.brisol.example", listener.port());
    client.SetTimeouts(1000, 1000);
    client.UseTls("tls-stall.brisol.example");
    EXPECT_EQ(ThrownText([&] { client.Connect(); }), "TLS handshake failed");
    EXPECT_EQ(client.tlsStatus(), tls_status::kTimedOut) << TlsStatusText(client.tlsStatus());
    // No proxy retry: a failed handshake is the server's, whatever the route.
    EXPECT_EQ(client.failureCount(), 0);
}

TEST_F(Tls, APlainServerOnAnHttpsPortIsNeverSpokenToInPlain) {
    Json::Value plain = Server("server");
    plain.removeMember("tls");
    PeerFixture server("nginx_fixture.py", plain);
    ASSERT_TRUE(server.ready()) << server.Error();
    CTCPHttp client("tls.brisol.example", server.port());
    client.SetTimeouts(3000, 3000);
    client.UseTls("tls.brisol.example");
    std::vector<std::string> lines;
    std::string status;
    EXPECT_NE(ThrownText([&] { client.Head("tls.brisol.example", "/files/setup.exe", &lines, &status); }),
              "(nothing)");
    EXPECT_EQ(client.tlsStatus(), tls_status::kBadRecord) << TlsStatusText(client.tlsStatus());  // not TLS records
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(server.Read("access.log", 0).find("HEAD"), std::string::npos);
}

TEST_F(Tls, RunsInsideTheProxysConnectTunnel) {
    PeerFixture server("nginx_fixture.py", Server("server"));
    ASSERT_TRUE(server.ready()) << server.Error();
    PeerFixture proxy("proxy_fixture.py", RelayingProxy());
    ASSERT_TRUE(proxy.ready()) << proxy.Error();
    UseProxy(settings(), proxy.port());
    CTCPHttp client("proxy-target.brisol.example", server.port());
    client.SetTimeouts(5000, 5000);
    client.UseTls("proxy-target.brisol.example");
    std::string status;
    EXPECT_EQ(Body(client, "proxy-target.brisol.example", 0, 99999, &status), Pattern(300000).substr(0, 100000));
    EXPECT_EQ(status, "206");
    // The proxy saw the CONNECT and then only records.
    EXPECT_EQ(proxy.Read("conn-0.bin"),
              "CONNECT proxy-target.brisol.example:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
}
