// A worker's stop signal: a stop from another thread ends the active
// client's wait on a real loopback connection and every pause, with or
// without the pause event.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/tcp_client.h"
#include "net/worker_stop.h"
#include "support/peer_fixture.h"

using namespace testing_support;

namespace {

class WorkerStopTest : public NetTest {};

// Far below the client's own time-out and the pauses below, far above any
// real stop.
constexpr DWORD kGenerousMs = 20000;
constexpr int kClientTimeoutMs = 60000;
constexpr DWORD kLongPauseMs = 60000;

}  // namespace

TEST_F(WorkerStopTest, AStopEndsTheActiveClientsReceiveAndThenThePause) {
    Json::Value silent;
    silent["sleep"] = 90;
    PeerFixture server("http_fixture.py", HttpNotReading(silent));
    ASSERT_TRUE(server.ready());
    CTCPClient client;
    client.Resolve("127.0.0.1", server.port());
    client.SetTimeouts(kClientTimeoutMs, kClientTimeoutMs);
    client.ConnectOnce();

    WorkerStop stop;
    std::atomic<bool> inReceive{false};
    std::atomic<int> received{1};
    std::atomic<bool> paused{false};
    std::thread worker([&] {
        {
            const ActiveClientScope active(stop, client);
            inReceive = true;
            char byte = 0;
            received = client.ReceivePiece(&byte, 1);  // the peer sends nothing
        }
        stop.Pause(kLongPauseMs);
        paused = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return inReceive.load(); }, kGenerousMs));
    stop.Request();
    EXPECT_TRUE(WaitUntil([&] { return paused.load(); }, kGenerousMs)) << "the stop ended neither wait";
    worker.join();
    EXPECT_TRUE(client.aborted());
    EXPECT_LE(received.load(), 0);
}

TEST_F(WorkerStopTest, AfterAStopAClientIsAbortedAtOnceAndPausesEndWithOrWithoutTheEvent) {
    for (bool withEvent : {true, false}) {
        WorkerStop stop(withEvent ? UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) : UniqueHandle());
        EXPECT_EQ(stop.hasEvent(), withEvent);
        CTCPClient before;
        stop.SetActiveClient(&before);
        EXPECT_FALSE(before.aborted()) << withEvent;
        stop.SetActiveClient(nullptr);
        stop.Request();
        EXPECT_TRUE(stop.requested());
        EXPECT_FALSE(before.aborted()) << "no longer the active client";

        CTCPClient late;
        {
            const ActiveClientScope active(stop, late);
            EXPECT_TRUE(late.aborted()) << withEvent;
        }
        std::atomic<bool> paused{false};
        std::thread worker([&] {
            stop.Pause(kLongPauseMs);
            paused = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return paused.load(); }, kGenerousMs)) << withEvent;
        worker.join();
    }
}
