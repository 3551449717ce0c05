#include "net/dns_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A reply to the query for name: header with the given ANCOUNT, the
// question repeated, then the answer bytes.
Bytes Reply(const std::string& name, int ancount, const Bytes& answers) {
    Bytes out = {0x12, 0x34, 0x81, 0x80, 0, 1, static_cast<uint8_t>(ancount >> 8),
                 static_cast<uint8_t>(ancount & 0xFF), 0, 0, 0, 0};
    const std::string question = EncodeDnsName(name) + std::string("\0\1\0\1", 4);
    out.insert(out.end(), question.begin(), question.end());
    out.insert(out.end(), answers.begin(), answers.end());
    return out;
}

size_t QuestionBytes(const std::string& name) { return EncodeDnsName(name).size() + 4; }

// An A record whose owner is the pointer to the question's name.
Bytes ARecord(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, a, b, c, d};
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

DnsResult Parse(const std::string& name, const Bytes& reply) {
    DnsResult result;
    result.count = -7;
    ParseDnsAnswers(reply.data(), reply.size(), QuestionBytes(name), &result);
    return result;
}

}  // namespace

TEST(ParseIPv4, AcceptsOnlyStrictDottedDecimal) {
    const struct {
        const char* text;
        bool ok;
        uint8_t bytes[4];
    } cases[] = {
        {"10.0.0.1", true, {10, 0, 0, 1}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"010.001.0.00", true, {10, 1, 0, 0}},
        {"114.114.114.114", true, {114, 114, 114, 114}},
        {"", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.", false, {}},
        {"1.2.3.4.5", false, {}},
        {"256.1.1.1", false, {}},
        {"1..2.3", false, {}},
        {".1.2.3", false, {}},
        {"1.2.3.x", false, {}},
        {"1.2.3.4 ", false, {}},
        {"-1.2.3.4", false, {}},
        {"1.2.3.0004", true, {1, 2, 3, 4}},
        {"1.2.3.99999", false, {}},
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseIPv4(c.text, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(Bytes(out, out + 4), Bytes(c.bytes, c.bytes + 4)) << c.text;
    }
    uint8_t out[4];
    EXPECT_FALSE(ParseIPv4(nullptr, out));
}

TEST(FormatIPv4, WritesDecimalAndNeedsSixteenCharacters) {
    const uint8_t address[4] = {10, 0, 0, 1};
    char buffer[16];
    EXPECT_STREQ(FormatIPv4(address, buffer, sizeof buffer), "10.0.0.1");
    const uint8_t widest[4] = {255, 255, 255, 255};
    EXPECT_STREQ(FormatIPv4(widest, buffer, sizeof buffer), "255.255.255.255");
    EXPECT_EQ(FormatIPv4(address, buffer, 15), nullptr);
}

TEST(EncodeDnsName, WritesLengthPrefixedLabels) {
    EXPECT_EQ(EncodeDnsName("a.bc"), std::string("\1a\2bc\0", 6));
    EXPECT_EQ(EncodeDnsName("local"), std::string("\5local\0", 7));
    // One trailing dot names the same host; the empty name and empty
    // labels inside are no name a query can carry.
    EXPECT_EQ(EncodeDnsName("a.bc."), std::string("\1a\2bc\0", 6));
    EXPECT_EQ(BuildDnsQuery(7, "a.bc."), BuildDnsQuery(7, "a.bc"));
    for (const char* name : {"", ".", "a..bc", "a.bc..", ".a"}) {
        EXPECT_FALSE(IsSendableDnsName(EncodeDnsName(name))) << name;
    }
    EXPECT_TRUE(IsSendableDnsName(EncodeDnsName("www.example.com")));
    EXPECT_FALSE(IsSendableDnsName(EncodeDnsName(std::string(64, 'x') + ".com")));
    std::string longName;
    for (int i = 0; i < 30; ++i) longName += "abcdefghi.";
    EXPECT_FALSE(IsSendableDnsName(EncodeDnsName(longName + "com")));
}

TEST(BuildDnsQuery, IsTheRfc1035QueryForOneARecord) {
    const std::string query = BuildDnsQuery(0xBEEF, "a.bc");
    const std::string expected = std::string("\xEF\xBE\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) +
                                 std::string("\1a\2bc\0", 6) + std::string("\0\1\0\1", 4);
    EXPECT_EQ(query, expected);
    EXPECT_EQ(query.size(), 5u + 17u);  // n + 17 with n = 5
}

TEST(ReadDnsName, FollowsPointersAndCountsTheBytesAtTheStart) {
    // 0: "\3www\7example\3com\0" (17 bytes), 17: "\4mail" + pointer to 4.
    Bytes reply = Of(std::string("\3www\7example\3com\0", 17)) + Bytes{4, 'm', 'a', 'i', 'l', 0xC0, 4};
    std::string name;
    size_t consumed = 0;
    ASSERT_TRUE(ReadDnsName(reply.data(), reply.size(), 0, &name, &consumed));
    EXPECT_EQ(name, "www.example.com");
    EXPECT_EQ(consumed, 17u);
    ASSERT_TRUE(ReadDnsName(reply.data(), reply.size(), 17, &name, &consumed));
    EXPECT_EQ(name, "mail.example.com");
    EXPECT_EQ(consumed, 7u);
    ASSERT_TRUE(ReadDnsName(reply.data(), reply.size(), 22, &name, &consumed));
    EXPECT_EQ(name, "example.com");
    EXPECT_EQ(consumed, 2u);
    Bytes root = {0};
    ASSERT_TRUE(ReadDnsName(root.data(), root.size(), 0, &name, &consumed));
    EXPECT_EQ(name, "");
    EXPECT_EQ(consumed, 1u);
}

TEST(ReadDnsName, RefusesMalformedNames) {
    Bytes longName;
    for (int i = 0; i < 5; ++i) longName = longName + Bytes{60} + Bytes(60, 'x');
    longName.push_back(0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"pointer to itself", {0xC0, 0}},
        {"two pointers in a loop", {0xC0, 2, 0xC0, 0}},
        {"label then pointer back to it", {1, 'a', 0xC0, 0}},
        {"pointer outside", {0xC0, 0x40}},
        {"pointer cut in half", {0xC0}},
        {"label past the end", {5, 'a', 'b'}},
        {"no terminating zero", {1, 'a'}},
        {"empty", {}},
        {"reserved label type", {0x41, 'a', 0}},
        {"longer than 255 bytes", longName},
    };
    for (const auto& c : cases) {
        std::string name;
        size_t consumed = 0;
        EXPECT_FALSE(ReadDnsName(c.bytes.data(), c.bytes.size(), 0, &name, &consumed)) << c.what;
    }
}

TEST(ParseDnsAnswers, ReadsARecordsAndSkipsOthers) {
    const Bytes cname = {0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 60, 0, 6, 3, 'c', 'd', 'n', 0xC0, 0x0C};
    const Bytes aaaa = Bytes{0xC0, 0x0C, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16} + Bytes(16, 0xAB);
    const Bytes wideA = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 6, 1, 2, 3, 4, 5, 6};
    Bytes many;
    for (int i = 0; i < 25; ++i) many = many + ARecord(10, 0, 0, static_cast<uint8_t>(i));
    const struct {
        const char* what;
        Bytes reply;
        int count;
        uint8_t first[4];
    } cases[] = {
        {"one A", Reply("a.bc", 1, ARecord(10, 0, 0, 1)), 1, {10, 0, 0, 1}},
        {"CNAME then A", Reply("a.bc", 2, cname + ARecord(10, 0, 0, 2)), 1, {10, 0, 0, 2}},
        {"AAAA skipped by its length", Reply("a.bc", 2, aaaa + ARecord(10, 0, 0, 3)), 1, {10, 0, 0, 3}},
        {"A with six data bytes", Reply("a.bc", 1, wideA), 1, {1, 2, 3, 4}},
        {"more than 20", Reply("a.bc", 25, many), 20, {10, 0, 0, 0}},
        {"ANCOUNT 0", Reply("a.bc", 0, ARecord(10, 0, 0, 1)), 0, {}},
        {"only a CNAME", Reply("a.bc", 1, cname), 0, {}},
        {"fewer records than ANCOUNT", Reply("a.bc", 2, ARecord(10, 0, 0, 1)), 0, {}},
        {"record cut in its data", Reply("a.bc", 1, Bytes{0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2}), 0, {}},
        {"record cut in its fixed part", Reply("a.bc", 1, Bytes{0xC0, 0x0C, 0, 1, 0, 1}), 0, {}},
        {"A with two data bytes", Reply("a.bc", 1, Bytes{0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 2, 1, 2}), 0, {}},
        {"owner pointer loops", Reply("a.bc", 1, Bytes{0xC0, 22, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2, 3, 4}), 0, {}},
        {"owner pointer outside", Reply("a.bc", 1, Bytes{0xFF, 0xFF, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2, 3, 4}), 0, {}},
        {"CNAME target loops", Reply("a.bc", 2, Bytes{0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 34} + ARecord(1, 1, 1, 1)), 0, {}},
        {"good A then a bad record", Reply("a.bc", 2, ARecord(10, 0, 0, 1) + Bytes{0xC0, 0x0C, 0, 1}), 0, {}},
        {"shorter than the question", Bytes{0x12, 0x34, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0, 1, 'a'}, 0, {}},
        {"shorter than a header", Bytes{0x12, 0x34, 0x81}, 0, {}},
    };
    for (const auto& c : cases) {
        const DnsResult result = Parse("a.bc", c.reply);
        EXPECT_EQ(result.count, c.count) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(Bytes(result.addresses[0], result.addresses[0] + 4), Bytes(c.first, c.first + 4))
                << c.what;
        }
    }
    const DnsResult twenty = Parse("a.bc", Reply("a.bc", 25, many));
    EXPECT_EQ(twenty.addresses[19][3], 19);
}

TEST(ParseDnsAnswers, ReadsAaaaRecordsWithCompressedOwners) {
    const Bytes v6 = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const Bytes aaaa = Bytes{0xC0, 0x0C, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16} + v6;
    // The CNAME's target is at 34; the AAAA's owner points at it.
    const Bytes cname = {0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 60, 0, 6, 3, 'c', 'd', 'n', 0xC0, 0x0C};
    const Bytes viaCname = Bytes{0xC0, 34, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16} + v6;
    const struct {
        const char* what;
        Bytes reply;
        int count;
        int count6;
    } cases[] = {
        {"one AAAA", Reply("a.bc", 1, aaaa), 0, 1},
        {"CNAME then AAAA owned by the target", Reply("a.bc", 2, cname + viaCname), 0, 1},
        {"A and AAAA", Reply("a.bc", 2, ARecord(10, 0, 0, 1) + aaaa), 1, 1},
        {"AAAA with 15 data bytes", Reply("a.bc", 1, Bytes{0xC0, 0x0C, 0, 28, 0, 1, 0, 0, 0, 60, 0, 15} + Bytes(15, 1)), 0, 0},
        {"AAAA cut in its data", Reply("a.bc", 1, Bytes{0xC0, 0x0C, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16} + Bytes(8, 1)), 0, 0},
        {"AAAA then a bad record", Reply("a.bc", 2, aaaa + Bytes{0xC0, 0x0C, 0, 28}), 0, 0},
    };
    for (const auto& c : cases) {
        const DnsResult result = Parse("a.bc", c.reply);
        EXPECT_EQ(result.count, c.count) << c.what;
        ASSERT_EQ(result.count6, c.count6) << c.what;
        if (c.count6 > 0) EXPECT_EQ(Bytes(result.addresses6[0], result.addresses6[0] + 16), v6) << c.what;
    }
}

TEST(BuildDnsQuery, AsksForTheGivenType) {
    const std::string query = BuildDnsQuery(0xBEEF, "a.bc", kDnsTypeAAAA);
    EXPECT_EQ(query.substr(query.size() - 4), std::string("\0\x1C\0\1", 4));
    EXPECT_EQ(query.substr(0, query.size() - 4), BuildDnsQuery(0xBEEF, "a.bc").substr(0, query.size() - 4));
}

TEST(DnsReplyId, ReadsTheFirstTwoBytesInMachineOrder) {
    const Bytes reply = Reply("a.bc", 0, {});
    uint16_t id = 0;
    ASSERT_TRUE(DnsReplyId(reply.data(), reply.size(), &id));
    EXPECT_EQ(id, 0x3412);
    EXPECT_FALSE(DnsReplyId(reply.data(), 11, &id));
}

TEST(JudgeDnsReceipt, TakesTheServersReplyAndWaitsPastEverythingElseButAFailedReceive) {
    const Bytes reply = Reply("a.bc", 0, {});  // id 0x3412
    const int size = static_cast<int>(reply.size());
    const struct {
        const char* what;
        int received;
        int error;
        bool fromServer;
        uint16_t id;
        DnsReceipt receipt;
    } cases[] = {
        {"the reply", size, 0, true, 0x3412, DnsReceipt::kReply},
        {"another sender", size, 0, false, 0x3412, DnsReceipt::kWaitOn},
        {"another id", size, 0, true, 0x1234, DnsReceipt::kWaitOn},
        {"shorter than a header", 11, 0, true, 0x3412, DnsReceipt::kWaitOn},
        {"an empty datagram", 0, 0, true, 0x3412, DnsReceipt::kWaitOn},
        // Windows: an earlier datagram's ICMP port-unreachable (WSAECONNRESET).
        {"port unreachable", -1, kDnsPortUnreachableError, false, 0x3412, DnsReceipt::kWaitOn},
        {"WSAENOTSOCK", -1, 10038, false, 0x3412, DnsReceipt::kGiveUp},
        {"WSAENETDOWN", -1, 10050, false, 0x3412, DnsReceipt::kGiveUp},
        {"WSAEMSGSIZE", -1, 10040, false, 0x3412, DnsReceipt::kGiveUp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeDnsReceipt(reply.data(), c.received, c.error, c.fromServer, c.id), c.receipt) << c.what;
    }
}
