// The nginx fixture (tests/doubles/peers/nginx_fixture.py): a real HTTP server
// that no one here wrote, answering the installer's own requests.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/http_message.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

class NginxFixture : public NetTest {
protected:
    // Bytes 0..255 repeated: every offset has a known value.
    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
        return bytes;
    }

    Json::Value Config() const {
        Json::Value config;
        config["address"] = "127.0.0.1";
        config["port"] = 0;
        config["root"] = UnixPath(root_.path());
        config["limit_rate"] = "4m";
        config["redirects"]["/moved/relative.exe"] = "/files/setup.exe";
        config["redirects"]["/moved/absolute.exe"] = "http://127.0.0.1:1/elsewhere/setup.exe";
        return config;
    }

    void SetUp() override {
        NetTest::SetUp();
        CreateDirectoryW((root_ / L"files").c_str(), nullptr);
        testing_support::WriteFileBytes(root_ / L"files\\setup.exe", Pattern(100000));
    }

    testing_support::TempFolder root_{kSharedTemp};
};

}  // namespace

TEST_F(NginxFixture, AnswersARangedGetWith206AndExactlyThoseBytes) {
    PeerFixture server("nginx_fixture.py", Config());
    ASSERT_TRUE(server.ready()) << server.Error();
    CTCPHttp client("127.0.0.1", server.port());
    client.SetTimeouts(5000, 5000);
    client.Connect();
    client.SendAll(BuildRangedGetRequest("127.0.0.1", "/files/setup.exe", 1001, 2000));
    std::vector<std::string> lines;
    std::string status;
    const int64_t length = client.ReadResponseHeader(&lines, &status);
    EXPECT_EQ(status, "206");
    EXPECT_EQ(length, 1000);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Range: bytes 1001-2000/100000"), lines.end());
    EXPECT_EQ(client.ReadBody(length), Pattern(100000).substr(1001, 1000));
    EXPECT_NE(server.Read("access.log").find("GET /files/setup.exe HTTP/1.1 \"bytes=1001-2000\" 206 1000"),
              std::string::npos)
        << server.Read("access.log");
}

TEST_F(NginxFixture, AnswersHeadWithTheLengthAndRedirectsWith302) {
    PeerFixture server("nginx_fixture.py", Config());
    ASSERT_TRUE(server.ready()) << server.Error();
    CTCPHttp client("127.0.0.1", server.port());
    client.SetTimeouts(5000, 5000);
    const struct {
        const char* path;
        const char* status;
        const char* line;
    } cases[] = {
        {"/files/setup.exe", "200", "Content-Length: 100000"},
        // The Location goes out as configured: a relative one stays relative.
        {"/moved/relative.exe", "302", "Location: /files/setup.exe"},
        {"/moved/absolute.exe", "302", "Location: http://127.0.0.1:1/elsewhere/setup.exe"},
        {"/files/missing.exe", "404", "Server: nginx/"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string status;
        client.Head("127.0.0.1", c.path, &lines, &status);
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(c.line, 0) == 0; }))
            << c.path << " has no line " << c.line;
    }
}

TEST_F(NginxFixture, EndsNginxWhenItStops) {
    uint16_t port = 0;
    {
        PeerFixture server("nginx_fixture.py", Config());
        ASSERT_TRUE(server.ready()) << server.Error();
        port = server.port();
    }
    // "stop" ends the fixture, and nginx with it: the port refuses soon after.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
            CTCPClient client;
            client.Resolve("127.0.0.1", port);
            try {
                client.ConnectOnce();
                return false;
            } catch (const char*) {
                return true;
            }
        },
        5000));
}
