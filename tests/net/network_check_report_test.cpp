// The network-check reports through the real logger server over a real
// copy of Zel.dll: the events as they wait in the library's outbox. The
// network code's logger is built here from the build's Zel.zip.
#include <gtest/gtest.h>

#include "net/network_check.h"
#include "net/tcp_http.h"
#include "support/peer_fixture.h"
#include "platform/encoding.h"
#include "telemetry/c_logger_server.h"
#include "support/telemetry_support.h"

using namespace testing_support;

namespace {

std::wstring& LibraryFolder() {
    static std::wstring folder = NewLibraryFolder();
    return folder;
}

class NetworkCheckReport : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        settings().fallbackDnsServer = "127.0.0.114";
    }

    ILoggerServer* NetworkLogger() override {
        static CLoggerServer logger(ZelArchive(), LibraryFolder());
        return &logger;
    }
    std::vector<Json::Value> Checks(size_t count) {
        return Records(WaitForOutboxLines(LibraryFolder(), count), "event", "vNetworkCheck");
    }
};

}  // namespace

TEST_F(NetworkCheckReport, TheDnsFallbackReachesTheLibraryOnce) {
    Json::Value config;
    config["address"] = "127.0.0.114";  // the fallback server of this suite
    config["port"] = 53;
    config["repeat_last"] = true;
    Json::Value record;
    record["type"] = "A";
    record["address"] = "127.0.0.1";
    Json::Value query;
    query["answers"].append(record);
    config["queries"].append(query);
    PeerFixture dns("dns_fixture.py", config);
    ASSERT_TRUE(dns.ready());

    CTCPHttp first("report.example.test", 80);
    CTCPHttp second("report-again.example.test", 80);
    EXPECT_EQ(second.host(), "127.0.0.1");
    Sleep(300);  // a second event would have reached the outbox by now
    const std::vector<Json::Value> checks = Checks(1);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(Property(checks[0], "network_type").asString(), WideToUtf8(L"DNS解析"));
    EXPECT_EQ(Property(checks[0], "conn_type").asInt(), 1);
    EXPECT_EQ(Property(checks[0], "host_name").asString(), "127.0.0.114");
}

TEST_F(NetworkCheckReport, AProxyCheckIsSentOnceAndEveryReportStoresItsSetting) {
    ProxySetting proxy;
    proxy.proxyType = 1;
    proxy.proxyHost = "proxy.example";
    proxy.proxyPort = 3128;
    ReportProxyCheck(proxy, &settings());
    ProxySetting direct;
    direct.proxyHost = "left.over";
    ReportProxyCheck(direct, &settings());
    {
        CXMutexLock lock(settings().lock);
        EXPECT_EQ(settings().proxyType, 0);  // the later report overwrote the setting
        EXPECT_EQ(settings().proxyHost, "left.over");
    }
    Sleep(300);  // a second event would have reached the outbox by now
    const std::vector<Json::Value> checks = Checks(1);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(Property(checks[0], "network_type").asString(), WideToUtf8(L"网络代理"));
    EXPECT_EQ(Property(checks[0], "conn_type").asInt(), 1);
    EXPECT_EQ(Property(checks[0], "host_name").asString(), "proxy.example");
}
