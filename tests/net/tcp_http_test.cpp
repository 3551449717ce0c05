// The HTTP requests byte for byte, and the response header and body
// readers against a scripted loopback server.
#include <gtest/gtest.h>

#include "net/http_message.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

const char kAgent[] = "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
const char kOkHeader[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: fixture\r\n\r\nhello";

class HttpWire : public NetTest {};

}  // namespace

TEST_F(HttpWire, HeadSendsTheRequestByteForByteAndReadsTheHeader) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 302 Found\r\nLocation: http://h/x.exe\r\n"
                                                        "Content-Length: 1234\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    CTCPHttp client("127.0.0.1", server.port());
    std::vector<std::string> lines;
    std::string status;
    EXPECT_EQ(client.Head("dl.example", "/soft/setup.exe", &lines, &status), 1234);
    EXPECT_EQ(status, "302");
    EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.1 302 Found", "Location: http://h/x.exe",
                                               "Content-Length: 1234"}));
    EXPECT_EQ(server.Read("conn-0.bin"), std::string("HEAD /soft/setup.exe HTTP/1.1\r\nHost:dl.example\r\n"
                                                     "Accept:*/*\r\n") + kAgent + "Connection:close\r\n\r\n");

    // An empty host leaves the Host line out; every request has its own connection.
    client.Head("", "/x", &lines, &status);
    EXPECT_EQ(server.Read("conn-1.bin"),
              std::string("HEAD /x HTTP/1.1\r\nAccept:*/*\r\n") + kAgent + "Connection:close\r\n\r\n");
}

TEST_F(HttpWire, GetSendsAnHttp10RequestAndReturnsTheBody) {
    PeerFixture server("http_fixture.py", HttpAnswering(kOkHeader));
    ASSERT_TRUE(server.ready());
    CTCPHttp client("127.0.0.1", server.port());
    EXPECT_EQ(client.Get("/banner.png", "img.example"), "hello");
    EXPECT_EQ(server.Read("conn-0.bin"), "GET /banner.png HTTP/1.0\r\nHost: img.example\r\nConnection: close\r\n\r\n");

    std::vector<std::string> lines;
    std::string status;
    EXPECT_EQ(client.SendGet("", "/b", &lines, &status), 5);
    EXPECT_EQ(status, "200");
    EXPECT_EQ(server.Read("conn-1.bin"), "GET /b HTTP/1.0\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpWire, SendRequestSendsTheBytesUnchangedAndReadsTheBodyWhateverTheStatus) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nerr"));
    ASSERT_TRUE(server.ready());
    CTCPHttp client("127.0.0.1", server.port());
    client.SetTimeouts(5000, 5000);
    const std::string request =
        "POST /installer/package/index HTTP/1.1\r\nHost: pkg\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    EXPECT_EQ(client.SendRequest(request), "err");
    EXPECT_EQ(server.Read("conn-0.bin"), request);
}

TEST_F(HttpWire, RangedGetHasItsFixedWireFormat) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 206 Partial\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", server.port());
    client.Connect();
    client.SendAll(BuildRangedGetRequest("dl.example", "/f/setup.exe", 1048576, 4294967296LL));
    EXPECT_EQ(server.Read("conn-0.bin"), std::string("GET /f/setup.exe HTTP/1.1\r\nHost:dl.example\r\n"
                                                     "Accept:*/*\r\nRange:bytes=1048576-4294967296\r\n") +
                                             kAgent + "Connection:close\r\n\r\n");
}

// One scripted answer per case: what Get returns or throws, and the status
// and Content-Length the header reader saw.
struct HeaderCase {
    const char* name;
    std::vector<std::pair<std::string, double>> steps;  // bytes to send, then a pause
    const char* close;                                  // "fin" or "rst"
    const char* status;
    int64_t length;
    const char* body;    // expected body of Get
    const char* thrown;  // or the text Get throws
};

// Test names show the case's name, not its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderCases : public NetTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCases, GetAndReadResponseHeader) {
    const HeaderCase& c = GetParam();
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["repeat_last"] = true;
    Json::Value connection;
    connection["steps"] = SendSteps(c.steps);
    Json::Value close;
    close["close"] = c.close;
    connection["steps"].append(close);
    config["connections"].append(connection);
    PeerFixture server("http_fixture.py", config);
    ASSERT_TRUE(server.ready());

    CTCPHttp client("127.0.0.1", server.port());
    client.SetTimeouts(1000, 1000);
    std::string body;
    EXPECT_EQ(ThrownText([&] { body = client.Get("/p", "h"); }), c.thrown ? c.thrown : "(nothing)");
    if (!c.thrown) EXPECT_EQ(body, c.body);

    if (c.status != nullptr) {
        std::vector<std::string> lines;
        std::string status;
        EXPECT_EQ(client.SendGet("h", "/p", &lines, &status), c.length);
        EXPECT_EQ(status, c.status);
    }
}

const std::string kLongLine = "HTTP/1.1 200 " + std::string(5000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Responses, HeaderCases,
    ::testing::Values(
        HeaderCase{"Body", {{kOkHeader, 0}}, "fin", "200", 5, "hello", nullptr},
        HeaderCase{"BlankAfterColonOptional", {{"HTTP/1.0 200 OK\r\nContent-Length:2\r\n\r\nab", 0}}, "fin", "200", 2, "ab", nullptr},
        HeaderCase{"NoBlankLineWithin4096", {{kLongLine, 0}}, "fin", "200", 0, "", nullptr},
        HeaderCase{"StatusLineTooShort", {{"HTTP/1.1 20\r\nContent-Length: 2\r\n\r\nab", 0}}, "fin", "", 2, "", nullptr},
        HeaderCase{"ContentLengthMissing", {{"HTTP/1.1 200 OK\r\n\r\nab", 0}}, "fin", "200", 0, "", nullptr},
        HeaderCase{"ContentLengthZero", {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nab", 0}}, "fin", "200", 0, "", nullptr},
        HeaderCase{"ContentLengthLowerCase", {{"HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nab", 0}}, "fin", "200", 0, "", nullptr},
        HeaderCase{"ContentLengthAlone", {{"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nab", 0}}, "fin", "200", 0, "", nullptr},
        HeaderCase{"NotFoundHasNoBody", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nab", 0}}, "fin", "404", 2, "", nullptr},
        HeaderCase{"ContentLengthNegative", {{"HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nab", 0}}, "fin", "200", -2, nullptr, "Bad content length"},
        HeaderCase{"ContentLength4GiB", {{"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nab", 0}}, "fin", "200", 4294967296LL, nullptr, "Bad content length"},
        // A length past what memory may take is refused before any read.
        HeaderCase{"ContentLengthHuge", {{"HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\nab", 0}}, "fin", "200", 4294967295LL, nullptr, "Bad content length"},
        HeaderCase{"ContentLengthLargeButShortBody", {{"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nab", 0}}, "fin", "200", 1000000, nullptr, "Server can't send data"},
        HeaderCase{"ClosedInTheHeader", {{"HTTP/1.1 200 OK\r\nContent-Le", 0}}, "fin", nullptr, 0, nullptr, "Server can't send data"},
        HeaderCase{"ClosedInTheBody", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0}}, "fin", nullptr, 0, nullptr, "Server can't send data"},
        HeaderCase{"ResetInTheBody", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0.2}}, "rst", nullptr, 0, nullptr, "socket recv failed"},
        HeaderCase{"StallsPastTheReceiveTimeOut", {{"HTTP/1.1 200 OK\r\n", 3}}, "fin", nullptr, 0, nullptr, "socket recv failed"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(HttpWire, AHeaderWithoutBlankLineStopsAt4096Bytes) {
    PeerFixture server("http_fixture.py", HttpAnswering(kLongLine));
    ASSERT_TRUE(server.ready());
    CTCPHttp client("127.0.0.1", server.port());
    std::vector<std::string> lines;
    std::string status;
    client.SendGet("h", "/", &lines, &status);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], kLongLine.substr(0, 4096));
    // The rest stays unread on the connection.
    char next = 0;
    client.RecvExact(&next, 1);
    EXPECT_EQ(next, 'a');
}

TEST_F(HttpWire, SendAllFailsOnAConnectionThePeerReset) {
    Json::Value close;
    close["close"] = "rst";
    PeerFixture server("http_fixture.py", HttpNotReading(close));
    ASSERT_TRUE(server.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", server.port());
    client.ConnectOnce();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return server.Has("conn-0.bin"); }, 5000));
    Sleep(300);  // the reset has arrived
    const std::string block(1 << 20, 'x');
    EXPECT_EQ(ThrownText([&] {
                  for (int i = 0; i < 64; ++i) client.SendAll(block);
              }),
              "socket send failed");
}

// Answers of servers and proxies in the wild, and hostile ones.
TEST_F(HttpWire, BareLineFeedsAndInterimAnswersAreRead) {
    const struct {
        const char* what;
        const char* answer;
    } cases[] = {
        {"bare LF", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok"},
        {"100 Continue first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"two interim answers", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\nLink: x\n\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    };
    for (const auto& c : cases) {
        PeerFixture server("http_fixture.py", HttpAnswering(c.answer));
        ASSERT_TRUE(server.ready());
        CTCPHttp http("127.0.0.1", server.port());
        http.SetTimeouts(3000, 3000);
        EXPECT_EQ(http.Get("/x", "h"), "ok") << c.what;
    }
}

TEST_F(HttpWire, AnInMemoryBodyAboveItsLimitIsABadContentLength) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\nabc"));
    ASSERT_TRUE(server.ready());
    CTCPHttp http("127.0.0.1", server.port());
    http.SetTimeouts(3000, 3000);
    EXPECT_EQ(ThrownText([&] { http.Get("/x", "h"); }), "Bad content length");
    http.SetMemoryBodyLimit(2);
    EXPECT_EQ(ThrownText([&] { http.SendRequest("GET / HTTP/1.0\r\n\r\n"); }), "Bad content length");
}

// One byte every 300 ms: each receive meets its 1 s time-out.
Json::Value Trickling(const std::string& start, int bytes) {
    std::vector<std::pair<std::string, double>> steps{{start, 0.3}};
    for (int i = 0; i < bytes; ++i) steps.emplace_back("x", 0.3);
    Json::Value config;
    config["address"] = "127.0.0.1";
    Json::Value connection;
    connection["steps"] = SendSteps(steps);
    config["connections"].append(connection);
    return config;
}

TEST_F(HttpWire, ATricklingPeerMeetsAnOverallDeadlineForHeaderAndBody) {
    const struct {
        const char* what;
        const char* start;
    } cases[] = {
        {"header", "HTTP/1.1 200 OK\r\nX-Slow: "},
        {"body", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"},
    };
    for (const auto& c : cases) {
        PeerFixture server("http_fixture.py", Trickling(c.start, 60));
        ASSERT_TRUE(server.ready());
        CTCPHttp http("127.0.0.1", server.port());
        http.SetTimeouts(1000, 1000);
        std::string thrown;
        const ULONGLONG ms = Elapsed([&] { thrown = ThrownText([&] { http.Get("/x", "h"); }); });
        EXPECT_EQ(thrown, "socket recv failed") << c.what;
        EXPECT_LT(ms, 10000u) << c.what << ": the trickle lasts 18 s";
        std::printf("%s against a trickling peer: %llu ms\n", c.what, ms);
    }
}

TEST_F(HttpWire, ADottedAddressIsUsedAsItIsWhateverTheResolver) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_TRUE(server.ready());
    CTCPClient client;
    client.SetResolver(1, "127.0.0.1");  // nothing answers DNS there
    client.Resolve("127.0.0.1", server.port());
    EXPECT_EQ(client.address(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(client.host(), "127.0.0.1");
}
