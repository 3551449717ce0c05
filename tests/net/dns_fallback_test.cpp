// ResolveWithDnsFallback: a name the system cannot resolve goes to the own
// resolver at the record's fallback server (here a fixture on
// 127.0.0.114:53).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/installer_state.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"
#include "platform/encoding.h"
#include "support/recording_logger.h"

using namespace testing_support;

namespace {

const char kServer[] = "127.0.0.114";

class DnsFallback : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        settings().fallbackDnsServer = kServer;
    }
};

Json::Value FallbackServer(const std::string& answer, int ancount = -1) {
    Json::Value config;
    config["address"] = kServer;
    config["port"] = 53;
    config["repeat_last"] = true;
    Json::Value record;
    record["type"] = "A";
    record["address"] = answer;
    Json::Value query;
    query["answers"].append(record);
    if (ancount >= 0) query["ancount"] = ancount;
    config["queries"].append(query);
    return config;
}

size_t DnsChecks() {
    size_t count = 0;
    for (const RecordedEvent& event : RecordedEvents()) {
        if (event.name == "vNetworkCheck" && event.strings.count("network_type") &&
            event.strings.at("network_type") == WideToUtf8(L"DNS解析")) {
            ++count;
        }
    }
    return count;
}

// The name asked in a logged query.
std::string QueriedName(const std::string& query) {
    std::string name;
    for (size_t at = 12; at < query.size() && query[at] != 0; at += 1 + static_cast<uint8_t>(query[at])) {
        if (!name.empty()) name += '.';
        name += query.substr(at + 1, static_cast<uint8_t>(query[at]));
    }
    return name;
}

}  // namespace

TEST_F(DnsFallback, TheSuitePointsTheFallbackAtItsFixture) {
    SharedStateUse use;
    ASSERT_NE(use.settings(), nullptr);
    EXPECT_EQ(use.settings()->fallbackDnsServer, kServer);
}

TEST_F(DnsFallback, AnUnresolvableNameIsResolvedByTheOwnResolver) {
    PeerFixture dns("dns_fixture.py", FallbackServer("127.0.0.1"));
    ASSERT_TRUE(dns.ready());
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"));
    ASSERT_TRUE(server.ready());

    CTCPHttp client("files.example.test", server.port());
    EXPECT_EQ(client.host(), "127.0.0.1");
    EXPECT_EQ(client.resolverMode(), 1);
    EXPECT_EQ(client.dnsServer(), kServer);
    EXPECT_EQ(QueriedName(dns.Read("query-0.bin")), "files.example.test");
    std::string status;
    EXPECT_EQ(client.Head("files.example.test", "/x", nullptr, &status), 7);
    EXPECT_EQ(status, "200");
    {
        CXMutexLock lock(settings().lock);
        EXPECT_EQ(settings().resolverMode, 1);
        EXPECT_EQ(settings().dnsServer, kServer);
    }
    std::vector<RecordedEvent> events = RecordedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "vNetworkCheck");
    EXPECT_EQ(events[0].strings["network_type"], WideToUtf8(L"DNS解析"));
    EXPECT_EQ(events[0].ints["conn_type"], 1);
    EXPECT_EQ(events[0].strings["host_name"], kServer);

    // A later client uses the own resolver from the start; no new report.
    CTCPHttp later("other.example.test", server.port());
    EXPECT_EQ(later.host(), "127.0.0.1");
    EXPECT_EQ(QueriedName(dns.Read("query-1.bin")), "other.example.test");
    EXPECT_EQ(DnsChecks(), 1u);
}

TEST_F(DnsFallback, TwoRacingClientsReportOnce) {
    PeerFixture dns("dns_fixture.py", FallbackServer("127.0.0.1"));
    ASSERT_TRUE(dns.ready());
    std::atomic<int> waiting{2};
    std::atomic<int> resolved{0};
    auto worker = [&] {
        --waiting;
        while (waiting > 0) Sleep(0);
        try {
            CTCPHttp client("race.example.test", 80);
            if (client.host() == "127.0.0.1") ++resolved;
        } catch (...) {
        }
    };
    std::thread first(worker);
    std::thread second(worker);
    first.join();
    second.join();
    EXPECT_EQ(resolved, 2);
    EXPECT_EQ(DnsChecks(), 1u);
    EXPECT_FALSE(dns.Read("query-1.bin").empty()) << "both clients asked the own resolver";
    CXMutexLock lock(settings().lock);
    EXPECT_EQ(settings().resolverMode, 1);
    EXPECT_EQ(settings().dnsServer, kServer);
}

TEST_F(DnsFallback, AFallbackWithoutAnswerThrowsAndChangesNothing) {
    PeerFixture dns("dns_fixture.py", FallbackServer("127.0.0.1", 0));
    ASSERT_TRUE(dns.ready());
    EXPECT_EQ(ThrownText([] { CTCPHttp client("nothing.example.test", 80); }), "Can't resolve host name");
    EXPECT_TRUE(RecordedEvents().empty());
    CXMutexLock lock(settings().lock);
    EXPECT_EQ(settings().resolverMode, 0);
    EXPECT_EQ(settings().dnsServer, "");
}

TEST_F(DnsFallback, AConnectThroughAProxyNamesTheDottedAddress) {
    PeerFixture dns("dns_fixture.py", FallbackServer("127.0.0.1"));
    ASSERT_TRUE(dns.ready());
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_TRUE(server.ready());
    Json::Value config;
    config["address"] = "127.0.0.1";
    Json::Value connection;
    connection["answer"] = "200";
    config["connections"].append(connection);  // tunnels to the CONNECT target
    PeerFixture proxy("proxy_fixture.py", config);
    ASSERT_TRUE(proxy.ready());
    {
        CXMutexLock lock(settings().lock);
        settings().proxyType = 1;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = proxy.port();
    }
    CTCPHttp client("named.example.test", server.port());
    EXPECT_EQ(client.Get("/", "named.example.test"), "ok");
    EXPECT_EQ(proxy.Read("conn-0.bin"), "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\n");
}

// The quit path destroys the settings while a worker is still inside the
// system's name lookup: when the lookup returns, the worker goes on to the
// own resolver but reaches neither the record nor the logger.
TEST_F(DnsFallback, AWorkerStillInTheSystemLookupAtQuitReachesNothingAfterwards) {
    SystemResolverLock systemResolver;
    PeerFixture fallback("dns_fixture.py", FallbackServer("127.0.0.1"));
    ASSERT_TRUE(fallback.ready());
    Json::Value silent;
    silent["address"] = "127.0.0.53";  // the namespace's system resolver
    silent["port"] = 53;
    silent["repeat_last"] = true;
    Json::Value query;
    query["silent"] = true;
    silent["queries"].append(query);
    PeerFixture system("dns_fixture.py", silent);
    ASSERT_TRUE(system.ready());

    std::string host;
    std::thread worker([&] {
        try {
            CTCPHttp client("late.example.test", 80);
            host = client.host();
        } catch (...) {
        }
    });
    EXPECT_FALSE(system.Read("query-0.bin", 3000).empty()) << "the worker is inside the system lookup";
    DestroyGlobalSettings();
    worker.join();
    EXPECT_EQ(host, "127.0.0.1") << "the own resolver still answered";
    EXPECT_EQ(DnsChecks(), 0u) << "no report once the settings are gone";
    EXPECT_EQ(GetInstallerState().settings, nullptr);
}
