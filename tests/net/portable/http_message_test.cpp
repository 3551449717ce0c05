#include "net/http_message.h"

#include <gtest/gtest.h>

namespace {

// Feeds bytes until the collector stops; the header text and how many
// bytes were taken.
std::string Collect(const std::string& bytes, size_t* taken) {
    ResponseHeaderCollector collector;
    size_t i = 0;
    while (i < bytes.size()) {
        if (collector.Add(bytes[i++])) break;
    }
    *taken = i;
    return collector.text();
}

}  // namespace

TEST(HttpRequests, AreBuiltByteForByte) {
    EXPECT_EQ(BuildHeadRequest("h.example", "/a/b.exe"),
              "HEAD /a/b.exe HTTP/1.1\r\nHost:h.example\r\nAccept:*/*\r\n"
              "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Connection:close\r\n\r\n");
    EXPECT_EQ(BuildHeadRequest("", "/x"),
              "HEAD /x HTTP/1.1\r\nAccept:*/*\r\n"
              "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Connection:close\r\n\r\n");
    EXPECT_EQ(BuildGetRequest("h", "/p"), "GET /p HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(BuildGetRequest("", "/p"), "GET /p HTTP/1.0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(BuildRangedGetRequest("", "/f", 0, 5000000000LL),
              "GET /f HTTP/1.1\r\nHost:\r\nAccept:*/*\r\nRange:bytes=0-5000000000\r\n"
              "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
              "Connection:close\r\n\r\n");
    EXPECT_EQ(BuildConnectRequest("10.0.0.1", 8080), "CONNECT 10.0.0.1:8080 HTTP/1.1\r\n\r\n");
    // An IPv6 host is written in brackets wherever a port may follow it.
    EXPECT_EQ(BuildConnectRequest("2001:db8::1", 443), "CONNECT [2001:db8::1]:443 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(BuildGetRequest("::1", "/p"), "GET /p HTTP/1.0\r\nHost: [::1]\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(BuildRangedGetRequest("::1", "/f", 0, 1).substr(0, 27), "GET /f HTTP/1.1\r\nHost:[::1]");
}

TEST(SplitBracketedHost, TakesOnlyABracketedIPv6AddressAndItsPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
    } cases[] = {
        {"[::1]", true, "::1", ""},         {"[::1]:8080", true, "::1", "8080"},
        {"[2001:DB8::a]:1", true, "2001:DB8::a", "1"},
        {"[::1]:", true, "::1", ""},
        {"h:81", false, "", ""},            {"::1", false, "", ""},
        {"[::1", false, "", ""},            {"[h:1]:80", false, "", ""},
        {"[]:80", false, "", ""},           {"[::1]80", false, "", ""},
        {"[fe80::1%eth0]:80", false, "", ""},  // zones are never a server's address
    };
    for (const auto& c : cases) {
        std::string host;
        std::string port;
        EXPECT_EQ(SplitBracketedHost(c.text, &host, &port), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(ResponseHeaderCollector, StopsAtTheBlankLineOrAt4096Bytes) {
    const struct {
        std::string bytes;
        size_t taken;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25},
        {"\r\n\r\nrest", 4},
        // The CR that breaks a started match does not start a new one.
        {"x\r\n\r\r\n\r\n\r\n", 10},
        {"x\r\r\n\r\nz", 7},
        {std::string(5000, 'a'), 4096},
        // A match in progress at 4096 bytes runs to its end.
        {std::string(4095, 'a') + "\r\n\r\nzz", 4099},
        {std::string(4095, 'a') + "\r\nxy", 4098},
        {"HTTP/1.0 200 OK\r\n", 17},  // runs out before the end
        // Lines ended by a bare LF.
        {"HTTP/1.1 200 OK\nA: b\n\nbody", 22},
        {"HTTP/1.1 200 OK\r\nA: b\n\nbody", 23},
    };
    for (const auto& c : cases) {
        size_t taken = 0;
        const std::string text = Collect(c.bytes, &taken);
        EXPECT_EQ(taken, c.taken) << c.bytes.substr(0, 40);
        EXPECT_EQ(text, c.bytes.substr(0, c.taken));
    }
}

TEST(ParseResponseHeader, FindsStatusLinesAndContentLength) {
    const struct {
        const char* text;
        const char* status;
        int64_t length;
        size_t lines;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "200", 12, 2},
        {"HTTP/1.1 200 OK\r\nContent-Length:12\r\n\r\n", "200", 12, 2},
        {"HTTP/1.1 404\r\n\r\n", "404", 0, 1},           // 12 characters
        {"HTTP/1.1 20\r\nContent-Length: 3\r\n\r\n", "", 3, 2},  // too short
        {"HTTP/1.1 200 OK\r\n\r\n", "200", 0, 1},          // missing
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "200", 0, 2},
        {"HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\n", "200", 0, 2},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\nContent-Length: 4\r\n\r\n", "200", 4, 3},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "200", -5, 2},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", "200", 4294967296LL, 2},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 7\r\n\r\n", "200", 0, 2},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "200", 1, 3},
        {"HTTP/1.1 200 OK\nContent-Length: 5\n\n", "200", 5, 2},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string status = "unset";
        EXPECT_EQ(ParseResponseHeader(c.text, &lines, &status), c.length) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_EQ(lines.size(), c.lines) << c.text;
    }
    std::vector<std::string> lines;
    std::string status;
    ParseResponseHeader("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n", &lines, &status);
    EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.1 301 Moved", "Location: /x"}));
}

TEST(StatusOfLine, NeedsMoreThanElevenCharacters) {
    EXPECT_EQ(StatusOfLine("HTTP/1.1 200"), "200");
    EXPECT_EQ(StatusOfLine("HTTP/1.1 20"), "");
    EXPECT_EQ(StatusOfLine("HTTP/1.0 407 Proxy Authentication Required\r\n"), "407");
    EXPECT_EQ(StatusOfLine(""), "");
}

TEST(IsProxyAccepted, OnlyAStatusThatParsesAs200) {
    const struct {
        const char* reply;
        bool accepted;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\n", true},
        {"XXXXXXXX 200 whatever", true},  // any protocol text of eight characters
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false},
        {"HTTP/1.1 200", true},   // twelve characters are enough
        {"HTTP/1.1 20", false},   // not longer than 11 characters
        {"HTTP/1.1 2000 OK\r\n", true},  // the three characters from index 9
        {"HTTP/1.1  200 OK\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsProxyAccepted(c.reply), c.accepted) << c.reply;
}

TEST(IsInterimStatus, OnlyOneHundredsThatAnotherAnswerFollows) {
    for (const char* status : {"100", "102", "103"}) EXPECT_TRUE(IsInterimStatus(status)) << status;
    for (const char* status : {"101", "200", "", "10", "1000"}) EXPECT_FALSE(IsInterimStatus(status)) << status;
}

TEST(IsProxyReplyEnd, AtTheBlankLine) {
    EXPECT_TRUE(IsProxyReplyEnd("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_TRUE(IsProxyReplyEnd("HTTP/1.1 200 OK\n\n"));
    EXPECT_FALSE(IsProxyReplyEnd("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(IsProxyReplyEnd("HTTP/1.1 200 OK\r\nVia: x\r\n"));
    EXPECT_FALSE(IsProxyReplyEnd(""));
}

TEST(IsReadableBodyLength, RefusesNegativeAndFourGibibytes) {
    EXPECT_TRUE(IsReadableBodyLength(0));
    EXPECT_TRUE(IsReadableBodyLength(0xFFFFFFFFLL));
    EXPECT_FALSE(IsReadableBodyLength(-1));
    EXPECT_FALSE(IsReadableBodyLength(0x100000000LL));
}
