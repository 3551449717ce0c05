// The package record and its worker against the reference package server
// on loopback, sealing through a real copy of Zel.dll.
#include "package/pkg_info.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "support/peer_fixture.h"
#include "platform/encoding.h"
#include "platform/strings.h"
#include "telemetry/c_logger_server.h"
#include "support/telemetry_support.h"

using namespace testing_support;

namespace {

ILoggerServer* SealingLogger() {
    static CLoggerServer logger(ZelArchive(), NewLibraryFolder());
    return &logger;
}

Json::Value Package(std::vector<std::pair<uint32_t, std::string>> ranks = {{1, "r1"}}) {
    Json::Value package;
    package["info"]["package_name"] = "澄明数据恢复专家";
    package["info"]["version"] = "3.1.4.2";
    package["info"]["size"] = "4096MB";
    package["info"]["md5"] = "900150983cd24fb0d6963f7d28e17f72";
    package["urls"] = Json::Value(Json::arrayValue);
    int id = 1;
    for (const auto& rank : ranks) {
        Json::Value url;
        url["id"] = id++;
        url["url"] = "http://download.example.test/" + rank.second + ".exe";
        url["rank"] = rank.first;
        package["urls"].append(url);
    }
    return package;
}

Json::Value ServerConfig(const std::string& mode, const std::string& address = "127.0.0.1",
                         int port = 0, Json::Value package = Package()) {
    Json::Value config;
    config["address"] = address;
    config["port"] = port;
    config["mode"] = mode;
    config["package"] = package;
    return config;
}

PackageEndpoints Endpoints(uint16_t port, const std::string& host = "127.0.0.1",
                           const std::string& address = "127.0.0.1") {
    PackageEndpoints endpoints;
    endpoints.host = host;
    endpoints.address = address;
    endpoints.port = port;
    return endpoints;
}

bool WaitForAnswer(CPkgInfo& info, DWORD timeoutMs = 15000) {
    return testing_support::WaitUntil([&] { return info.GetState() != PKG_PENDING; }, timeoutMs);
}

std::vector<Json::Value> Requests(const PeerFixture& server) {
    std::vector<Json::Value> requests;
    for (const std::string& line : SplitNarrow(server.Read("requests.jsonl"), "\n")) {
        requests.push_back(ParseJson(line));
    }
    return requests;
}

void ExpectDefaults(CPkgInfo& info) {
    EXPECT_EQ(info.GetSize(), kDefaultPackageSize);
    EXPECT_EQ(info.GetOriginSize(), kDefaultOriginSize);
    EXPECT_EQ(info.GetVersion(), nullptr);
    EXPECT_EQ(info.GetMd5(), nullptr);
    EXPECT_EQ(info.GetUrlCount(), 0);
    EXPECT_EQ(info.GetUrl(0), nullptr);
}

// The network client reports through the sealing logger.
class PkgInfoTest : public NetTest {
protected:
    ILoggerServer* NetworkLogger() override { return SealingLogger(); }
};

}  // namespace

// A package server reachable over IPv6 only: by a name with ::1 only (the
// test hosts file) and by the IPv6 literal; nothing listens on the address.
TEST_F(PkgInfoTest, ReadyFromAnIPv6OnlyServerByNameAndByLiteral) {
    PeerFixture server("package_server.py", ServerConfig("ok", "::1", 0, Package({{1, "r1"}})));
    ASSERT_TRUE(server.ready()) << server.Error();
    for (const char* host : {"v6only.brisol.example", "::1"}) {
        CPkgInfo info(Endpoints(server.port(), host, "127.0.0.9"), SealingLogger());
        ASSERT_TRUE(WaitForAnswer(info)) << host;
        ASSERT_EQ(info.GetState(), PKG_READY) << host;
        EXPECT_STREQ(info.GetVersion(), "3.1.4.2");
        ASSERT_EQ(info.GetUrlCount(), 1);
    }
}

TEST_F(PkgInfoTest, ReadyWithTheAnswerAndTheUrlsByRank) {
    PeerFixture server("package_server.py",
                       ServerConfig("ok", "127.0.0.1", 0, Package({{1, "r1"}, {5, "r5a"}, {5, "r5b"}, {3, "r3"}})));
    ASSERT_TRUE(server.ready());
    CPkgInfo info(Endpoints(server.port()), SealingLogger());
    ASSERT_TRUE(WaitForAnswer(info));
    ASSERT_EQ(info.GetState(), PKG_READY);
    EXPECT_STREQ(info.GetVersion(), "3.1.4.2");
    EXPECT_STREQ(info.GetMd5(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(info.GetSize(), 4096);  // "4096MB"
    EXPECT_EQ(info.GetOriginSize(), kDefaultOriginSize);  // absent
    ASSERT_EQ(info.GetUrlCount(), 4);
    const char* expected[] = {"r5a", "r5b", "r3", "r1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(info.GetUrl(i)), "http://download.example.test/" + std::string(expected[i]) + ".exe");
    }
    EXPECT_EQ(info.GetUrl(4), nullptr);
    EXPECT_EQ(info.GetUrl(-1), nullptr);

    // What the server opened: the request JSON of this program, which has
    // no version resource of its own.
    const auto requests = Requests(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0]["path"].asString().find("/installer/package/index"), std::string::npos);
    const Json::Value& request = requests[0]["request"];
    EXPECT_EQ(request["app_id"].asString(), "84296733");
    EXPECT_EQ(request["version"].asString(), "0.9.0.1");
    EXPECT_EQ(request["seed"].getMemberNames(),
              (std::vector<std::string>{"dependency", "hardware", "network", "system"}));
    for (const auto& name : request["seed"].getMemberNames()) EXPECT_EQ(request["seed"][name], "");
}

TEST_F(PkgInfoTest, EveryUnusableAnswerEndsFailedWithTheDefaults) {
    for (const char* mode : {"not-json", "code-1", "code-string", "code-real", "no-data", "bad-data",
                             "data-not-json", "no-info", "no-urls", "wrong-types", "other-key", "replay",
                             "truncated", "unsigned"}) {
        PeerFixture server("package_server.py", ServerConfig(mode));
        ASSERT_TRUE(server.ready()) << mode;
        CPkgInfo info(Endpoints(server.port()), SealingLogger());
        ASSERT_TRUE(WaitForAnswer(info)) << mode;
        EXPECT_EQ(info.GetState(), PKG_FAILED) << mode;
        ExpectDefaults(info);
        EXPECT_EQ(Requests(server).size(), 1u) << mode << ": a failed exchange is not retried";
    }
}

TEST_F(PkgInfoTest, WithoutTheLibraryTheRequestCannotBeBuilt) {
    CLoggerServer noLibrary(L"Z:\\nonexistent\\Zel.zip", NewLibraryFolder());
    CPkgInfo info(Endpoints(ClosedPort()), &noLibrary);
    ASSERT_TRUE(WaitForAnswer(info, 5000));
    EXPECT_EQ(info.GetState(), PKG_FAILED);
    ExpectDefaults(info);
}

TEST_F(PkgInfoTest, AsksByNameThenByAddressAndPausesBetweenRounds) {
    // "localhost" is 127.0.0.1 in the test hosts file; the fixed address is
    // another loopback address. Both answer with an empty body.
    PeerFixture byName("package_server.py", ServerConfig("empty", "127.0.0.1"));
    ASSERT_TRUE(byName.ready());
    PeerFixture byAddress("package_server.py", ServerConfig("empty", "127.0.0.2", byName.port()));
    ASSERT_TRUE(byAddress.ready());
    {
        CPkgInfo info(Endpoints(byName.port(), "localhost", "127.0.0.2"), SealingLogger());
        Sleep(1500);
        EXPECT_EQ(info.GetState(), PKG_PENDING);  // an empty body is asked again
    }
    const auto named = Requests(byName);
    const auto addressed = Requests(byAddress);
    ASSERT_GE(named.size(), 3u);
    ASSERT_GE(addressed.size(), named.size() - 1);
    for (size_t i = 0; i + 1 < named.size() && i < addressed.size(); ++i) {
        const double name = named[i]["time"].asDouble();
        const double address = addressed[i]["time"].asDouble();
        const double nextName = named[i + 1]["time"].asDouble();
        EXPECT_LT(name, address) << "round " << i << ": the name is asked first";
        EXPECT_GE(nextName - address, 0.28) << "round " << i << ": 300 ms between rounds";
    }
}

TEST_F(PkgInfoTest, KeepsAskingWhileTheServerIsDownAndSucceedsOnceItIsUp) {
    // Nothing else of the suites listens on this loopback address.
    const char* address = "127.0.0.3";
    const uint16_t port = 18080;
    CPkgInfo info(Endpoints(port, address, address), SealingLogger());
    Sleep(1200);
    EXPECT_EQ(info.GetState(), PKG_PENDING);
    PeerFixture server("package_server.py", ServerConfig("ok", address, port));
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(WaitForAnswer(info, 10000));
    EXPECT_EQ(info.GetState(), PKG_READY);
    EXPECT_STREQ(info.GetVersion(), "3.1.4.2");
}

TEST_F(PkgInfoTest, EndsAtOnceWhileTheServerIsSilent) {
    PeerFixture server("package_server.py", ServerConfig("silent"));
    ASSERT_TRUE(server.ready());
    auto info = std::make_unique<CPkgInfo>(Endpoints(server.port()), SealingLogger());
    // The worker waits for the answer. The server's log exists a moment
    // before its first line does.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !server.Read("requests.jsonl", 0).empty(); }, 10000));
    const ULONGLONG ended = Elapsed([&] { info.reset(); });
    // The socket waits up to 5 s for an answer; the record does not.
    EXPECT_LT(ended, 2000u) << ended << " ms";
}

TEST_F(PkgInfoTest, WithoutItsPauseEventTheWorkerRefusesToRunRatherThanFlood) {
    PeerFixture server("package_server.py", ServerConfig("empty"));
    ASSERT_TRUE(server.ready());
    // As when CreateEventW failed.
    auto exchange = std::make_shared<PkgExchange>(UniqueHandle());
    {
        CReadPkgInfoThread worker(exchange, Endpoints(server.port()), SealingLogger());
        Sleep(1000);
        CXMutexLock lock(exchange->lock);
        EXPECT_EQ(exchange->state, PKG_FAILED);
    }
    EXPECT_TRUE(server.Read("requests.jsonl", 500).empty()) << "no round without the pause between rounds";
}

TEST_F(PkgInfoTest, SecureEndpointsAskOverTlsWithTheCertificateCheckedForTheHost) {
    PeerFixture server("package_server.py", ServerConfig("ok"));
    ASSERT_TRUE(server.ready());
    // nginx's TLS in front of the reference server, where the test hosts
    // file puts package.brisol.example; its certificate names that host.
    Json::Value front = TlsNginx("", "server", "127.0.0.80");
    front["proxy"] = "http://127.0.0.1:" + std::to_string(server.port());
    PeerFixture nginx("nginx_fixture.py", front);
    ASSERT_TRUE(nginx.ready()) << nginx.Error();
    PackageEndpoints endpoints = Endpoints(nginx.port(), "package.brisol.example", "127.0.0.80");
    endpoints.secure = true;
    CPkgInfo info(endpoints, SealingLogger());
    ASSERT_TRUE(WaitForAnswer(info));
    ASSERT_EQ(info.GetState(), PKG_READY);
    EXPECT_STREQ(info.GetMd5(), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(Requests(server).size(), 1u);
    // nginx logs the request once its answer is through.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return nginx.Read("access.log", 0).find("/installer/package/index HTTP/1.0") != std::string::npos; }, 5000))
        << nginx.Read("access.log", 0);
}

TEST_F(PkgInfoTest, TheBuildsEndpointsArePlainUnlessTheSchemeSettingSaysHttps) {
    EXPECT_EQ(DefaultPackageEndpoints().secure, std::string(settings::kPackageScheme) == "https");
}
