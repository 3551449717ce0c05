// DiscoverProxy on the prefix's own Internet settings, as WinHTTP reads
// them: the static list, an auto-config script served on loopback, and the
// script that automatic detection (WPAD) finds by DNS.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "net/proxy_discovery.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

class ProxyDiscovery : public NetTest {};

constexpr unsigned kStatic = 2;
constexpr unsigned kScript = 4;
constexpr unsigned kDetect = 8;  // "Automatically detect settings"

ProxySetting Discover() {
    ProxySetting setting;
    setting.proxyType = 7;  // reset by every call
    DiscoverProxy("http://dl.example.test", &setting);
    return setting;
}

// An answer to every connection with a script that names proxy.
Json::Value ScriptServer(const std::string& proxy) {
    return HttpAnswering("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                         "Connection: close\r\n\r\n"
                         "function FindProxyForURL(url, host) { return \"PROXY " +
                         proxy + "; DIRECT\"; }\n");
}

// The machine's DNS domain as the system keeps it, which WPAD by DNS
// prefixes with "wpad."; the earlier value comes back at the end.
class ScopedDnsDomain {
public:
    explicit ScopedDnsDomain(const std::wstring& domain) {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        EXPECT_NE(key_, nullptr);
        if (key_ == nullptr) return;
        wchar_t previous[256] = {};
        DWORD size = sizeof previous - sizeof(wchar_t);
        if (RegQueryValueExW(key_, L"Domain", nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) ==
            ERROR_SUCCESS) {
            previous_ = previous;
            hadPrevious_ = true;
        }
        Set(domain);
    }
    ~ScopedDnsDomain() {
        if (key_ == nullptr) return;
        if (hadPrevious_) {
            Set(previous_);
        } else {
            RegDeleteValueW(key_, L"Domain");
        }
        RegCloseKey(key_);
    }
    ScopedDnsDomain(const ScopedDnsDomain&) = delete;
    ScopedDnsDomain& operator=(const ScopedDnsDomain&) = delete;

private:
    static constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    void Set(const std::wstring& value) {
        EXPECT_EQ(RegSetValueExW(key_, L"Domain", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
    std::wstring previous_;
    bool hadPrevious_ = false;
};

// A machine in the DNS domain brisol.example whose network announces a
// proxy script by WPAD's DNS name: the system resolver answers for
// wpad.brisol.example with address, where the script is served on port 80.
// Without announce the name is unknown and detection finds nothing. (Wine's
// WinHTTP keeps the last script it fetched for a while by its URL, which it
// builds from the address: each network gets an address of its own.)
class WpadNetwork {
public:
    WpadNetwork(bool announce, const std::string& address, Json::Value script) : domain_(L"brisol.example") {
        if (!announce) return;
        Json::Value dns;
        dns["address"] = "127.0.0.53";
        dns["port"] = 53;
        dns["name"] = "wpad.brisol.example";
        dns["repeat_last"] = true;
        Json::Value query;
        Json::Value record;
        record["type"] = "A";
        record["address"] = address;
        query["answers"].append(record);
        dns["queries"].append(query);
        resolver_.reset(new PeerFixture("dns_fixture.py", dns));
        script["address"] = address;
        script["port"] = 80;
        script_.reset(new PeerFixture("http_fixture.py", script));
    }
    bool ready() const { return !resolver_ || (resolver_->ready() && script_->ready()); }
    // The request for the script, once it came; empty when none came.
    std::string ScriptRequest(DWORD timeoutMs) const { return script_ ? script_->Read("conn-0.bin", timeoutMs) : ""; }

private:
    SystemResolverLock systemResolver_;
    ScopedDnsDomain domain_;
    std::unique_ptr<PeerFixture> resolver_;
    std::unique_ptr<PeerFixture> script_;
};

}  // namespace

TEST_F(ProxyDiscovery, StaticProxyListOfTheUserSettings) {
    const struct {
        const char* list;
        int type;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"http=p1:81;https=p2:443", 1, "p1", 81},
        {"p1:82;http=p2:80", 1, "p2", 80},
        {"socks=s1:1080", 0, "", 0},
    };
    for (const auto& c : cases) {
        ScopedProxySettings user(kStatic, c.list, "");
        const ProxySetting setting = Discover();
        EXPECT_EQ(setting.proxyType, c.type) << c.list;
        if (c.type == 1) {
            EXPECT_EQ(setting.proxyHost, c.host) << c.list;
            EXPECT_EQ(setting.proxyPort, c.port) << c.list;
        }
    }
}

TEST_F(ProxyDiscovery, NoConfigurationMeansDirect) {
    ScopedProxySettings user(1, "", "");
    EXPECT_EQ(Discover().proxyType, 0);
}

TEST_F(ProxyDiscovery, AutoConfigScriptChoosesTheProxy) {
    PeerFixture script("http_fixture.py",
                       HttpAnswering("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                                     "Connection: close\r\n\r\n"
                                     "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.7:3128; DIRECT\"; }\n"));
    ASSERT_TRUE(script.ready());
    // The static list is there too, but a configured script decides.
    ScopedProxySettings user(kScript | kStatic, "static.example:1",
                             "http://127.0.0.1:" + std::to_string(script.port()) + "/proxy.pac");
    const ProxySetting setting = Discover();
    EXPECT_EQ(setting.proxyType, 1);
    EXPECT_EQ(setting.proxyHost, "127.0.0.7");
    EXPECT_EQ(setting.proxyPort, 3128);
    EXPECT_NE(script.Read("conn-0.bin").find("GET /proxy.pac"), std::string::npos);
}

TEST_F(ProxyDiscovery, AScriptThatCannotBeFetchedMeansDirectEvenWithAStaticList) {
    ScopedProxySettings user(kScript | kStatic, "static.example:1",
                             "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/proxy.pac");
    EXPECT_EQ(Discover().proxyType, 0);
}

TEST_F(ProxyDiscovery, AScriptServerThatNeverAnswersCostsABoundedWaitOnly) {
    Json::Value stall;
    stall["sleep"] = 60;  // accepts, reads, answers nothing
    Json::Value config = HttpNotReading(stall);
    config["lifetime"] = 60;
    PeerFixture script("http_fixture.py", config);
    ASSERT_TRUE(script.ready());
    ScopedProxySettings user(kScript, "", "http://127.0.0.1:" + std::to_string(script.port()) + "/proxy.pac");
    ProxySetting setting;
    const ULONGLONG ms = Elapsed([&] { setting = Discover(); });
    EXPECT_EQ(setting.proxyType, 0);
    EXPECT_LT(ms, 15000u) << "the script server would hold the discovery for a minute";
    std::printf("silent auto-config server: %llu ms\n", ms);
}

TEST_F(ProxyDiscovery, AutomaticDetectionFindsTheWpadScriptBeforeTheOtherSettings) {
    PeerFixture configured("http_fixture.py", ScriptServer("127.0.0.7:3128"));
    ASSERT_TRUE(configured.ready());
    const struct {
        const char* what;
        unsigned flags;
        bool announced;
        const char* host;  // the proxy chosen; null: none
        uint16_t port;
        bool wpadAsked;
        bool scriptAsked;
    } cases[] = {
        {"detection alone", kDetect, true, "127.0.0.8", 3129, true, false},
        {"detection before the configured script", kDetect | kScript, true, "127.0.0.8", 3129, true, false},
        {"detection before the static list", kDetect | kStatic, true, "127.0.0.8", 3129, true, false},
        {"the configured script after a failed detection", kDetect | kScript, false, "127.0.0.7", 3128, false, true},
        {"the static list after a failed detection", kDetect | kStatic, false, "static.example", 1, false, false},
        {"no detection without its flag", kScript, true, "127.0.0.7", 3128, false, true},
        {"nothing found, nothing else set", kDetect, false, nullptr, 0, false, false},
    };
    // The requests the configured script's server has read so far.
    auto scriptRequests = [&] {
        int n = 0;
        while (configured.Has("conn-" + std::to_string(n) + ".bin")) ++n;
        return n;
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string tag = std::to_string(++index);
        WpadNetwork network(c.announced, "127.0.3." + tag, ScriptServer("127.0.0.8:3129"));
        ASSERT_TRUE(network.ready()) << c.what;
        // A script address of its own as well, for the same reason.
        const std::string scriptUrl =
            "http://127.0.0.1:" + std::to_string(configured.port()) + "/proxy-" + tag + ".pac";
        ScopedProxySettings user(c.flags, (c.flags & kStatic) ? "static.example:1" : "",
                                 (c.flags & kScript) ? scriptUrl : "");
        const int before = scriptRequests();
        const ProxySetting setting = Discover();
        EXPECT_EQ(setting.proxyType, c.host != nullptr ? 1 : 0) << c.what;
        if (c.host != nullptr) {
            EXPECT_EQ(setting.proxyHost, c.host) << c.what;
            EXPECT_EQ(setting.proxyPort, c.port) << c.what;
        }
        // WPAD's fixed place of the script on the name found.
        const std::string wpadRequest = network.ScriptRequest(c.wpadAsked ? 5000 : 0);
        EXPECT_EQ(wpadRequest.rfind("GET /wpad.dat HTTP/1.1\r\n", 0) == 0, c.wpadAsked) << c.what << wpadRequest;
        EXPECT_EQ(scriptRequests() > before, c.scriptAsked) << c.what;
    }
}

TEST_F(ProxyDiscovery, AWpadServerThatNeverAnswersCostsTheBoundedWaitThenTheStaticList) {
    Json::Value silent;
    silent["lifetime"] = 60;
    silent["repeat_last"] = true;
    Json::Value connection;
    Json::Value stall;
    stall["sleep"] = 60;  // reads the request, answers nothing
    connection["steps"].append(stall);
    silent["connections"].append(connection);
    WpadNetwork network(true, "127.0.3.100", silent);
    ASSERT_TRUE(network.ready());
    ScopedProxySettings user(kDetect | kStatic, "static.example:1", "");
    // The discovery runs on a thread of its own: WinHTTP's own fetch of the
    // script would wait far longer than the generous limit below.
    auto setting = std::make_shared<ProxySetting>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread discovery([setting, done] {
        *setting = Discover();
        *done = true;
    });
    const ULONGLONG start = GetTickCount64();
    const bool ended = testing_support::WaitUntil([&] { return done->load(); }, 25000);
    std::printf("silent WPAD server: %llu ms\n", GetTickCount64() - start);
    if (!ended) {
        discovery.detach();
        FAIL() << "the discovery waits for the silent script server";
    }
    discovery.join();
    EXPECT_FALSE(network.ScriptRequest(0).empty()) << "detection found the script";
    EXPECT_EQ(setting->proxyType, 1);
    EXPECT_EQ(setting->proxyHost, "static.example");
}
