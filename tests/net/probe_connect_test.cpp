// The reachability probe: a real connection to a loopback listener, bounded
// in time, and ended from another thread as a stopping worker ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/probe_connect.h"
#include "net/socket_wait.h"
#include "net/unique_socket.h"
#include "support/peer_fixture.h"

using namespace testing_support;
using testing_support::WaitUntil;

namespace {

class NetworkProbe : public NetTest {};

// A listener whose backlog is full and that never accepts: a connect to it
// stays pending, as one to a host that drops SYNs.
Json::Value NeverAccepting() {
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["never_accept"] = true;
    config["lifetime"] = 60;
    return config;
}

// ProbeConnect on a thread of its own, as the worker runs it.
class RunningProbe {
public:
    RunningProbe(CTCPClient& client, uint16_t port, int waitMs)
        : thread_([this, &client, port, waitMs] {
              reached_ = ProbeConnect(client, "127.0.0.1", port, waitMs);
              done_ = true;
          }) {}
    ~RunningProbe() { thread_.join(); }
    bool done() const { return done_; }
    bool reached() const { return reached_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> reached_{false};
    std::thread thread_;
};

// Far beyond any wait below: a probe still running then waits its bound.
constexpr DWORD kGenerousMs = 60000;

}  // namespace

TEST_F(NetworkProbe, ReachesAListeningHostAndClosesTheConnectionAgain) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CTCPClient client;
        EXPECT_TRUE(ProbeConnect(client, host, server.port(), 3000)) << host;
        EXPECT_EQ(client.socketHandle(), INVALID_SOCKET) << host;
    }
}

TEST_F(NetworkProbe, FailsForAClosedPortAnUnknownNameAndAnAbortedClient) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    CTCPClient refused;
    EXPECT_FALSE(ProbeConnect(refused, "127.0.0.1", ClosedPort(), 3000));
    CTCPClient unknown;
    EXPECT_FALSE(ProbeConnect(unknown, "no-such-host.test", server.port(), 3000));
    // A stop that came before the probe: no connection at all.
    CTCPClient stopped;
    stopped.Abort();
    EXPECT_FALSE(ProbeConnect(stopped, "127.0.0.1", server.port(), 3000));
    EXPECT_FALSE(server.Has("conn-0.bin"));
    EXPECT_EQ(stopped.socketHandle(), INVALID_SOCKET);
}

TEST_F(NetworkProbe, AListenerThatNeverAcceptsEndsTheProbeWithinItsBound) {
    PeerFixture stalled("proxy_fixture.py", NeverAccepting());
    ASSERT_TRUE(stalled.ready());
    CTCPClient client;
    const ULONGLONG start = GetTickCount64();
    RunningProbe probe(client, stalled.port(), 1500);
    // Both attempts share the 1.5 s; the system's own connect would wait
    // far longer than the generous limit here.
    ASSERT_TRUE(WaitUntil([&] { return probe.done(); }, kGenerousMs));
    EXPECT_FALSE(probe.reached());
    EXPECT_FALSE(client.aborted());
    EXPECT_EQ(client.socketHandle(), INVALID_SOCKET);
    std::printf("probe of a listener that never accepts: %llu ms\n", GetTickCount64() - start);
}

TEST_F(NetworkProbe, AnAbortFromAnotherThreadEndsAPendingProbeAtOnce) {
    PeerFixture stalled("proxy_fixture.py", NeverAccepting());
    ASSERT_TRUE(stalled.ready());
    CTCPClient client;
    constexpr int kHourMs = 3600 * 1000;
    RunningProbe probe(client, stalled.port(), kHourMs);
    // The connect is under way once the probe has its socket.
    ASSERT_TRUE(WaitUntil([&] { return client.socketHandle() != INVALID_SOCKET; }, kGenerousMs));
    ASSERT_FALSE(probe.done()) << "the connect to a listener that never accepts must stay pending";
    const ULONGLONG start = GetTickCount64();
    client.Abort();
    // Only the abort can end it within the limit: its own bound is an hour.
    ASSERT_TRUE(WaitUntil([&] { return probe.done(); }, kGenerousMs));
    EXPECT_FALSE(probe.reached());
    EXPECT_TRUE(client.aborted());
    std::printf("probe ended %llu ms after the abort\n", GetTickCount64() - start);
}

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

bool ConnectTo(uint16_t port, unsigned long long waitMs) {
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in to = Loopback(port);
    return s && ConnectWithin(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to, waitMs);
}

}  // namespace

// The bounded connect the SDK's delivery and the client's staggered connect
// share: a refused connect shows in the except set, which must count as a
// failure, not as a writable socket.
TEST_F(NetworkProbe, TheBoundedConnectTellsAListenerFromARefusalAndAStall) {
    PeerFixture server("http_fixture.py", HttpAnswering("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(ConnectTo(server.port(), 3000));
    EXPECT_FALSE(ConnectTo(ClosedPort(), 3000));
    PeerFixture stalled("proxy_fixture.py", NeverAccepting());
    ASSERT_TRUE(stalled.ready());
    EXPECT_FALSE(ConnectTo(stalled.port(), 500)) << "a connect that stays pending ends at its bound";
}
