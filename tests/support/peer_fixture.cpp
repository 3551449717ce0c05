/*
 * Starts helper peers for network tests and prepares the global state those tests run against.
 * Builder functions produce JSON configurations; PeerFixture writes one into a shared folder,
 * launches a Python script on it, and learns the port and the captured data from files that appear
 * there. NetTest creates the global settings before a test and destroys them after it, and
 * UseProxy edits them in between. Two scope objects hold something outside the process: a registry
 * value that is put back, and a named mutex that is released.
 */
#include <gtest/gtest.h>

#include "support/peer_fixture.h"

#include "app/installer_state.h"
#include "platform/encoding.h"
#include "platform/strings.h"
#include "recording_logger.h"

namespace testing_support {

// Z: is the host's root, so a folder under Z:\tmp is /tmp for the fixture.
const wchar_t kSharedTemp[] = L"Z:\\tmp\\";

// Drops the first two characters unchecked, so the argument must start with the drive and colon.
// Z:\tmp\a\config.json becomes /tmp/a/config.json.
std::string UnixPath(const std::wstring& windowsPath) {
    std::string path = WideToUtf8(windowsPath.substr(2));  // drop "Z:"
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

namespace {

// The one instance is a static local in NetTest::SetUp, so Winsock starts with the first network
// test and is cleaned up at program exit.
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

const wchar_t kConnectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kConnectionsValue[] = L"DefaultConnectionSettings";

// Lowest byte first, whatever the value: 0x46 is appended as 46 00 00 00.
void AppendDword(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) *out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string TestPki(const std::string& file) { return std::string(BRISOL_TEST_PKI_DIR) + "/" + file; }

Json::Value TlsNginx(const std::string& root, const std::string& certificate, const std::string& address) {
    Json::Value config;
    config["address"] = address;
    config["port"] = 0;
    // Without a root the key is left out altogether, rather than passed on as an empty string.
    if (!root.empty()) config["root"] = root;
    config["tls"]["certificate"] = TestPki(certificate + ".pem");
    config["tls"]["key"] = TestPki(certificate + ".key");
    return config;
}

// Needs Winsock already started, which NetTest::SetUp does. The zeroed sin_port lets the system
// pick a free port. Nothing calls accept: the backlog alone completes the TCP connection, so a
// client connects and then waits.
SilentListener::SilentListener() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // The port is stored only when all three calls succeed, so 0 keeps meaning failure.
    if (bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(socket_.get(), 8) == 0 && getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port_ = ntohs(address.sin_port);
    }
    EXPECT_NE(port_, 0) << "no silent listener";
}

Json::Value RelayingProxy(int cutAfter) {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["port"] = 0;
    config["connections"][0]["answer"] = "200";
    // Zero is a real limit and is passed on; only a negative value leaves the key out.
    if (cutAfter >= 0) config["connections"][0]["cut_after"] = cutAfter;
    config["repeat_last"] = true;
    return config;
}

void UseProxy(GlobalSettings& settings, uint16_t port) {
    // Type, host and port change under one lock, so code that takes the same lock can't see a
    // half-switched proxy.
    CXMutexLock lock(settings.lock);
    settings.proxyType = 1;
    settings.proxyHost = "127.0.0.1";
    settings.proxyPort = port;
}

// The configuration is taken by value, so adding "dir" and "lifetime" leaves the caller's copy
// alone. config.json must be complete before the script starts. A failed start is a non-fatal
// expectation, so the test runs on with port 0 unless it checks ready().
PeerFixture::PeerFixture(const char* script, Json::Value config) : folder_(kSharedTemp) {
    config["dir"] = UnixPath(folder_.path());
    // Bounds the life of a fixture whose owner ends without writing "stop".
    if (!config.isMember("lifetime")) config["lifetime"] = 20;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    testing_support::WriteFileBytes(folder_ / L"config.json", Json::writeString(writer, config));

    // Wine starts a Unix program but hands back no handle to wait on: the
    // fixture reports through its folder instead.
    const std::string line = std::string("/usr/bin/python3 -B \"") + BRISOL_FIXTURES_DIR + "/" + script +
                             "\" \"" + UnixPath(folder_ / L"config.json") + "\"";
    HANDLE process = testing_support::StartProcess(AnsiToWide(line));
    // Closing the handle does not end the process; it only gives up our reference.
    if (process != nullptr) CloseHandle(process);
    testing_support::WaitUntil([&] { return Has("ready") || Has("error"); }, 10000);
    if (Has("ready")) port_ = static_cast<uint16_t>(ParseInt64(Read("ready", 0)));
    EXPECT_NE(port_, 0) << script << " did not start: " << Error();
}

// Members are destroyed after this body, so folder_ still exists while the stop file is written
// and the pause runs.
PeerFixture::~PeerFixture() {
    testing_support::WriteFileBytes(folder_ / L"stop", "");
    Sleep(60);  // the fixture sees "stop" before the folder goes
}

std::wstring PeerFixture::Path(const std::string& name) const { return folder_ / AnsiToWide(name); }

bool PeerFixture::Has(const std::string& name) const {
    return GetFileAttributesW(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An empty result can mean a timeout or an empty file; Has() tells the two apart.
std::string PeerFixture::Read(const std::string& name, DWORD timeoutMs) const {
    if (!testing_support::WaitUntil([&] { return Has(name); }, timeoutMs)) return std::string();
    return testing_support::ReadFileBytes(Path(name));
}

std::string PeerFixture::Error() const { return Has("error") ? Read("error", 0) : std::string(); }

// A failed ASSERT leaves SetUp at once and gtest then skips the test body. The logger can only be
// set after CreateGlobalSettings, because settings() dereferences the pointer in the installer
// state.
void NetTest::SetUp() {
    static Winsock winsock;
    ASSERT_TRUE(testing_support::InTestHarness()) << "run inside the test namespace (./run test)";
    ASSERT_TRUE(CreateGlobalSettings());
    settings().logger = NetworkLogger();
}

// This recorder is one static object, so events of earlier tests stay in it until a test calls
// Forget().
ILoggerServer* NetTest::NetworkLogger() { return &SuiteLogger(); }

void NetTest::TearDown() { DestroyGlobalSettings(); }

// The reference is good only between SetUp and TearDown; don't keep it longer.
GlobalSettings& NetTest::settings() { return *GetInstallerState().settings; }

Json::Value HttpNotReading(const Json::Value& step) {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["port"] = 0;
    Json::Value connection;
    connection["read"] = "none";
    connection["steps"].append(step);
    config["connections"].append(connection);
    return config;
}

Json::Value SendSteps(const std::vector<std::pair<std::string, double>>& steps) {
    // Typed as an array from the start, so an empty list of steps gives [] and not null. For {"a",
    // 0.5}, {"b", 0} the result is send a, sleep 0.5, send b.
    Json::Value list(Json::arrayValue);
    for (const auto& step : steps) {
        Json::Value send;
        send["send"] = step.first;
        list.append(send);
        if (step.second > 0) {
            Json::Value pause;
            pause["sleep"] = step.second;
            list.append(pause);
        }
    }
    return list;
}

Json::Value HttpAnswering(const std::string& bytes, bool repeat) {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["port"] = 0;
    config["repeat_last"] = repeat;
    Json::Value connection;
    Json::Value step;
    step["send"] = bytes;
    connection["steps"].append(step);
    config["connections"].append(connection);
    return config;
}

// Saves the current value first, then overwrites it as a whole. With flags 2, a 12-byte proxy list
// and no script the value is 68 bytes: 12 for the three leading numbers, 4 + 12 for the list, 4
// for the empty bypass list, 4 for the empty script and 32 zero bytes.
ScopedProxySettings::ScopedProxySettings(unsigned flags, const std::string& proxyList,
                                         const std::string& scriptUrl) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kConnectionsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                    &key, nullptr);
    EXPECT_NE(key, nullptr);
    if (key == nullptr) return;
    DWORD size = 0;
    // The first query passes no buffer and only asks for the size; the second fills the string.
    if (RegQueryValueExW(key, kConnectionsValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        previous_.resize(size);
        RegQueryValueExW(key, kConnectionsValue, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&previous_[0]), &size);
        hadPrevious_ = true;
    }
    // Version, change counter, flags, then the proxy list, the bypass list
    // and the script address, each with its length in front.
    std::string value;
    AppendDword(&value, 0x46);
    AppendDword(&value, 1);
    AppendDword(&value, flags);
    AppendDword(&value, static_cast<uint32_t>(proxyList.size()));
    value += proxyList;
    AppendDword(&value, 0);
    AppendDword(&value, static_cast<uint32_t>(scriptUrl.size()));
    value += scriptUrl;
    value.append(32, '\0');
    EXPECT_EQ(RegSetValueExW(key, kConnectionsValue, 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

ScopedProxySettings::~ScopedProxySettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnectionsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    // The flag, not the length of previous_, decides: a value that existed but was empty is
    // written back, one that never existed is deleted.
    if (hadPrevious_) {
        RegSetValueExW(key, kConnectionsValue, 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(previous_.data()), static_cast<DWORD>(previous_.size()));
    } else {
        RegDeleteValueW(key, kConnectionsValue);
    }
    RegCloseKey(key);
}

// The mutex is created unowned and then waited for, so the process that creates it and one that
// opens an existing one take the same path. The wait gives up after 120 seconds.
SystemResolverLock::SystemResolverLock()
    : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\BrisolTests-SystemResolver")) {
    EXPECT_TRUE(mutex_);
    // An owner that ended without releasing it leaves it abandoned: ours then.
    if (mutex_) EXPECT_NE(WaitForSingleObject(mutex_.get(), 120000), static_cast<DWORD>(WAIT_TIMEOUT));
}

SystemResolverLock::~SystemResolverLock() {
    // Windows lets only the owning thread release a mutex, so destroy this object on the thread
    // that created it.
    if (mutex_) ReleaseMutex(mutex_.get());
}

}  // namespace testing_support
