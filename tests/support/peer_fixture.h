// Loopback peers for the network suites: the Python fixtures of
// tests/doubles/peers, started as real processes in the test namespace.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "app/global_settings.h"
#include "platform/unique_handle.h"
#include "net/unique_socket.h"

class ILoggerServer;
#include "support/test_support.h"

namespace testing_support {

// A folder under Z:\tmp\ is the host's /tmp: the fixtures see it too.
extern const wchar_t kSharedTemp[];
// The Unix path of a path on Z:.
std::string UnixPath(const std::wstring& windowsPath);

// One running fixture. It works in a folder of its own, stops by itself
// after its lifetime, and at once when this object goes away.
class PeerFixture {
public:
    // script: "http_fixture.py", "proxy_fixture.py", "dns_fixture.py" or
    // "nginx_fixture.py".
    // config: the fixture's configuration without "dir".
    PeerFixture(const char* script, Json::Value config);
    ~PeerFixture();
    PeerFixture(const PeerFixture&) = delete;
    PeerFixture& operator=(const PeerFixture&) = delete;

    // True once the fixture listens (false after 10 s or when it failed).
    bool ready() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // The file the fixture wrote for a connection or query ("conn-0.bin",
    // "query-1.bin"), waiting for it up to timeoutMs; empty when missing.
    std::string Read(const std::string& name, DWORD timeoutMs = 5000) const;
    bool Has(const std::string& name) const;
    // The fixture's error report, if any.
    std::string Error() const;

private:
    std::wstring Path(const std::string& name) const;

    testing_support::TempFolder folder_;
    uint16_t port_ = 0;
};

// Winsock for the whole test program, and GlobalSettings for each test.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GlobalSettings& settings();
    // Where the network code reports the fallbacks that worked: the
    // suite's recording logger unless the suite gives another.
    virtual ILoggerServer* NetworkLogger();
};

// An HTTP fixture on 127.0.0.1 whose one connection reads nothing and runs
// step ({"sleep": s}, {"close": "rst"}, a send step...).
Json::Value HttpNotReading(const Json::Value& step);

// The steps of an HTTP fixture's connection: each text sent, then a pause
// of its seconds (none for 0).
Json::Value SendSteps(const std::vector<std::pair<std::string, double>>& steps);

// An HTTP fixture on 127.0.0.1 that answers every connection with bytes.
Json::Value HttpAnswering(const std::string& bytes, bool repeat = true);

// The current user's proxy settings as WinHTTP reads them; restores the
// earlier value at the end.
class ScopedProxySettings {
public:
    // flags: 1 direct, 2 static proxy, 4 auto-config script.
    ScopedProxySettings(unsigned flags, const std::string& proxyList, const std::string& scriptUrl);
    ~ScopedProxySettings();
    ScopedProxySettings(const ScopedProxySettings&) = delete;
    ScopedProxySettings& operator=(const ScopedProxySettings&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// 127.0.0.53:53, the test namespace's system resolver, is one address for
// every suite that runs at the same time: a test that puts a DNS fixture
// there holds this from before the fixture starts until it has stopped
// (declare it before the fixture).
class SystemResolverLock {
public:
    SystemResolverLock();
    ~SystemResolverLock();
    SystemResolverLock(const SystemResolverLock&) = delete;
    SystemResolverLock& operator=(const SystemResolverLock&) = delete;

private:
    UniqueHandle mutex_;
};

// A file of the build's test PKI (cmake/TestPki.cmake), as a Unix path:
// "root.pem", "<pair>.pem" and "<pair>.key" for the pairs server, expired,
// wrong_host and self_signed.
std::string TestPki(const std::string& file);

// nginx_fixture.py on address serving the Unix folder root (none: empty)
// over TLS only, with the test PKI's pair certificate.
Json::Value TlsNginx(const std::string& root, const std::string& certificate,
                     const std::string& address = "127.0.0.1");

// A loopback listener whose backlog accepts connections that no one reads
// or answers: a TLS handshake stalls there.
class SilentListener {
public:
    SilentListener();
    uint16_t port() const { return port_; }

private:
    UniqueSocket socket_;
    uint16_t port_ = 0;
};

// A proxy_fixture.py on 127.0.0.1 that opens every CONNECT tunnel; with
// cutAfter it ends each connection once that many bytes of the answer
// went through.
Json::Value RelayingProxy(int cutAfter = -1);

// Every later connection goes through the HTTP proxy on 127.0.0.1:port
// (GlobalSettings, as after a proxy fallback that worked).
void UseProxy(GlobalSettings& settings, uint16_t port);

// Elapsed milliseconds of f().
template <typename F>
ULONGLONG Elapsed(F f) {
    const ULONGLONG start = GetTickCount64();
    f();
    return GetTickCount64() - start;
}

// The text thrown by f(), or "(nothing)".
template <typename F>
std::string ThrownText(F f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "(other exception)";
    }
    return "(nothing)";
}

}  // namespace testing_support
