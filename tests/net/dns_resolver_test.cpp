// The own UDP resolver against a scripted DNS server on port 53 of its own
// loopback address.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "net/dns_resolver.h"
#include "net/unique_socket.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

class DnsResolver : public NetTest {};

Json::Value DnsServer(const std::string& address, Json::Value query, bool repeat = false) {
    Json::Value config;
    config["address"] = address;
    config["port"] = 53;
    config["repeat_last"] = repeat;
    config["queries"].append(query);
    return config;
}

Json::Value A(const std::string& address) {
    Json::Value record;
    record["type"] = "A";
    record["address"] = address;
    return record;
}

Json::Value Cname(const std::string& target) {
    Json::Value record;
    record["type"] = "CNAME";
    record["target"] = target;
    return record;
}

std::string Dotted(const uint8_t* address) {
    char text[16];
    return FormatIPv4(address, text, sizeof text);
}

// A reply case: the server's script, and the addresses DnsQueryA returns
// (none: -1).
struct ReplyCase {
    const char* name;
    const char* server;  // the fixture's own loopback address
    Json::Value script;
    std::vector<std::string> addresses;
};

Json::Value Script(std::initializer_list<std::pair<const char*, Json::Value>> fields) {
    Json::Value script;
    for (const auto& field : fields) script[field.first] = field.second;
    return script;
}

Json::Value Answers(std::initializer_list<Json::Value> records) {
    Json::Value list(Json::arrayValue);
    for (const auto& record : records) list.append(record);
    return list;
}

Json::Value ManyAnswers(int count) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < count; ++i) list.append(A("10.0.1." + std::to_string(i)));
    return list;
}

std::vector<std::string> FirstAddresses(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("10.0.1." + std::to_string(i));
    return out;
}

// The name "a.bc" has a question of 10 bytes, so answers start at 22.
const char kLoopingOwner[] = "c016 0001 0001 0000003c 0004 0a000001";
const char kOwnerOutside[] = "c0ff 0001 0001 0000003c 0004 0a000001";
const char kRecordPastEnd[] = "c00c 0001 0001 0000003c 0004 0a00";

std::string LongOwnerName() {
    std::string hex;
    for (int i = 0; i < 5; ++i) hex += "3c" + std::string(120, '6');  // 60 x 'f' (0x66)
    return hex + "00 0001 0001 0000003c 0004 0a000001";
}

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class DnsReplies : public NetTest, public ::testing::WithParamInterface<ReplyCase> {};

}  // namespace

TEST_P(DnsReplies, DnsQueryA) {
    const ReplyCase& c = GetParam();
    PeerFixture server("dns_fixture.py", DnsServer(c.server, c.script));
    ASSERT_TRUE(server.ready());
    DnsResult result;
    const int rc = DnsQueryA(&result, c.server, "a.bc");
    EXPECT_EQ(rc, c.addresses.empty() ? -1 : 0);
    ASSERT_EQ(result.count, static_cast<int>(c.addresses.size()));
    for (int i = 0; i < result.count; ++i) EXPECT_EQ(Dotted(result.addresses[i]), c.addresses[i]);
    EXPECT_FALSE(server.Read("query-0.bin").empty()) << "the query reached the server";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DnsReplies,
    ::testing::Values(
        ReplyCase{"OneA", "127.0.1.10", Script({{"answers", Answers({A("10.1.2.3")})}}), {"10.1.2.3"}},
        ReplyCase{"CnameThenA", "127.0.1.11", Script({{"answers", Answers({Cname("cdn.example"), A("10.1.2.4")})}}), {"10.1.2.4"}},
        ReplyCase{"MoreThanTwenty", "127.0.1.12", Script({{"answers", ManyAnswers(25)}}), FirstAddresses(20)},
        ReplyCase{"AncountZero", "127.0.1.13", Script({{"answers", Answers({A("10.1.2.3")})}, {"ancount", 0}}), {}},
        ReplyCase{"WrongId", "127.0.1.14", Script({{"answers", Answers({A("10.1.2.3")})}, {"id", "wrong"}}), {}},
        ReplyCase{"FromAnotherAddress", "127.0.1.15", Script({{"answers", Answers({A("10.1.2.3")})}, {"from", "127.0.1.115"}}), {}},
        ReplyCase{"FromAnotherPort", "127.0.1.16", Script({{"answers", Answers({A("10.1.2.3")})}, {"from_port", 5353}}), {}},
        ReplyCase{"Silence", "127.0.1.17", Script({{"silent", true}}), {}},
        ReplyCase{"AfterThreeSeconds", "127.0.1.18", Script({{"answers", Answers({A("10.1.2.3")})}, {"delay", 3.6}}), {}},
        ReplyCase{"PointerLoop", "127.0.1.19", Script({{"answer_hex", kLoopingOwner}, {"ancount", 1}}), {}},
        ReplyCase{"PointerOutside", "127.0.1.20", Script({{"answer_hex", kOwnerOutside}, {"ancount", 1}}), {}},
        ReplyCase{"NameLongerThan255", "127.0.1.21", Script({{"answer_hex", LongOwnerName()}, {"ancount", 1}}), {}},
        ReplyCase{"RecordPastTheDatagram", "127.0.1.22", Script({{"answer_hex", kRecordPastEnd}, {"ancount", 1}}), {}},
        ReplyCase{"CutInTheQuestion", "127.0.1.23", Script({{"answers", Answers({A("10.1.2.3")})}, {"truncate", 16}}), {}},
        // A stale or forged datagram first does not hide the genuine reply.
        ReplyCase{"WrongIdThenGenuine", "127.0.1.24", Script({{"answers", Answers({A("10.6.6.6")})}, {"id", "wrong"},
                  {"then", Script({{"answers", Answers({A("10.1.2.5")})}, {"delay", 0.3}})}}), {"10.1.2.5"}},
        ReplyCase{"OtherSenderThenGenuine", "127.0.1.25", Script({{"answers", Answers({A("10.6.6.6")})}, {"from", "127.0.1.125"},
                  {"then", Script({{"answers", Answers({A("10.1.2.6")})}, {"delay", 0.3}})}}), {"10.1.2.6"}},
        ReplyCase{"MalformedThenGenuine", "127.0.1.26", Script({{"answers", Answers({A("10.6.6.6")})}, {"truncate", 5},
                  {"then", Script({{"answers", Answers({A("10.1.2.7")})}, {"delay", 0.3}})}}), {"10.1.2.7"}},
        ReplyCase{"WrongIdsUntilTheWaitEnds", "127.0.1.27", Script({{"answers", Answers({A("10.6.6.6")})}, {"id", "wrong"},
                  {"then", Script({{"answers", Answers({A("10.1.2.8")})}, {"delay", 3.5}})}}), {}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(DnsResolver, SendsTheQueryPacketWithARandomId) {
    PeerFixture server("dns_fixture.py", DnsServer("127.0.1.30", Script({{"answers", Answers({A("10.9.9.9")})}}), true));
    ASSERT_TRUE(server.ready());
    std::set<uint16_t> ids;
    for (int i = 0; i < 4; ++i) {
        DnsResult result;
        ASSERT_EQ(DnsQueryA(&result, "127.0.1.30", "www.example.com"), 0);
        const std::string query = server.Read("query-" + std::to_string(i) + ".bin");
        const std::string name("\3www\7example\3com\0", 17);
        ASSERT_EQ(query.size(), 16u + 17u);  // n + 17
        EXPECT_EQ(query.substr(2, 10), std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        EXPECT_EQ(query.substr(12, 17), name);
        EXPECT_EQ(query.substr(29), std::string("\0\1\0\1", 4));
        ids.insert(static_cast<uint16_t>(static_cast<uint8_t>(query[0]) | (static_cast<uint8_t>(query[1]) << 8)));
    }
    // Four draws of 16 random bits all alike, or all the process id: not by chance.
    EXPECT_GT(ids.size(), 1u);
    EXPECT_FALSE(ids.size() == 1 && *ids.begin() == (GetCurrentProcessId() & 0xFFFF));
}

TEST_F(DnsResolver, AaaaQueryReadsTheIPv6Answers) {
    Json::Value v6;
    v6["type"] = "AAAA";
    v6["address"] = "2001:db8::7";
    PeerFixture server("dns_fixture.py",
                       DnsServer("127.0.1.33", Script({{"answers", Answers({Cname("cdn.example"), v6, A("10.1.2.9")})}})));
    ASSERT_TRUE(server.ready());
    DnsResult result;
    ASSERT_EQ(DnsQuery(&result, "127.0.1.33", "a.bc", kDnsTypeAAAA), 0);
    const std::string query = server.Read("query-0.bin");
    EXPECT_EQ(query.substr(query.size() - 4), std::string("\0\x1C\0\1", 4)) << "QTYPE AAAA";
    ASSERT_EQ(result.count6, 1);
    const uint8_t expected[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    EXPECT_EQ(std::memcmp(result.addresses6[0], expected, 16), 0);
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(Dotted(result.addresses[0]), "10.1.2.9");
}

TEST_F(DnsResolver, AReplyWithoutTheAskedTypeIsTellableFromSilence) {
    Json::Value v6;
    v6["type"] = "AAAA";
    v6["address"] = "::1";
    PeerFixture server("dns_fixture.py", DnsServer("127.0.1.35", Script({{"answers", Answers({v6})}})));
    ASSERT_TRUE(server.ready());
    DnsResult result;
    EXPECT_EQ(DnsQuery(&result, "127.0.1.35", "a.bc", kDnsTypeA), 1);
    EXPECT_EQ(result.count, 0);
    // Nothing listens on this address: no reply at all.
    EXPECT_EQ(DnsQuery(&result, "127.0.1.36", "a.bc", kDnsTypeA), -1);
}

TEST_F(DnsResolver, SilenceCostsTheThreeSecondWait) {
    PeerFixture server("dns_fixture.py", DnsServer("127.0.1.31", Script({{"silent", true}})));
    ASSERT_TRUE(server.ready());
    DnsResult result;
    int rc = 0;
    const ULONGLONG ms = Elapsed([&] { rc = DnsQueryA(&result, "127.0.1.31", "a.bc"); });
    EXPECT_EQ(rc, -1);
    EXPECT_GE(ms, 2900u);
    EXPECT_LT(ms, 6000u);
    std::printf("silent server: %llu ms\n", ms);
}

TEST_F(DnsResolver, RefusesNullArgumentsAndNamesNoQueryCanCarry) {
    DnsResult result;
    EXPECT_EQ(DnsQueryA(nullptr, "127.0.1.32", "a.bc"), -1);
    EXPECT_EQ(DnsQueryA(&result, "127.0.1.32", nullptr), -1);
    EXPECT_EQ(DnsQueryA(&result, "127.0.1.32", (std::string(64, 'x') + ".test").c_str()), -1);
    EXPECT_EQ(result.count, 0);
}

TEST_F(DnsResolver, SystemServersComeFromTheResolverConfiguration) {
    std::vector<std::string> servers;
    GetSystemDnsServers(&servers);
    // tests/harness/resolv.conf names one server.
    EXPECT_EQ(servers, std::vector<std::string>{"127.0.0.53"});
}

TEST_F(DnsResolver, AServerTextThatIsNotDottedFallsBackToTheSystemServers) {
    SystemResolverLock systemResolver;
    Json::Value config = DnsServer("127.0.0.53", Script({{"answers", Answers({A("10.5.5.5")})}}), true);
    config["name"] = "system-path.test";  // every other name: NXDOMAIN
    PeerFixture server("dns_fixture.py", config);
    ASSERT_TRUE(server.ready());
    const char* texts[] = {"1.2.3", "1.2.3.4.", "", nullptr};
    int index = 0;
    for (const char* text : texts) {
        DnsResult result;
        EXPECT_EQ(DnsQueryA(&result, text, "system-path.test"), 0) << (text ? text : "(null)");
        EXPECT_EQ(result.count, 1);
        EXPECT_FALSE(server.Read("query-" + std::to_string(index++) + ".bin").empty());
    }
}

TEST_F(DnsResolver, SwitchesOffThePortUnreachableReportOfItsSocket) {
    // SIO_UDP_CONNRESET with a BOOL FALSE, as Windows documents it. Wine
    // accepts the control and never reports an ICMP error on a UDP socket,
    // so the report itself cannot be shown here; the wait's rule for it is
    // JudgeDnsReceipt's (portable suite), and a refused control costs a
    // query nothing.
    UniqueSocket udp(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    ASSERT_TRUE(udp);
    EXPECT_TRUE(DisableUdpConnReset(udp.get()));
    EXPECT_FALSE(DisableUdpConnReset(INVALID_SOCKET));
}
