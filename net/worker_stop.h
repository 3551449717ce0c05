// How a worker thread is asked to stop: a flag it checks between steps, a
// manual-reset event that ends its pauses at once, and the client whose
// exchange is in progress, aborted when the stop comes so that a blocked
// connect, send or receive ends too.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/unique_handle.h"

class CTCPClient;

class WorkerStop {
public:
    // With an event of its own.
    WorkerStop();
    // With the given event; an empty one is a worker whose pauses fall
    // back on Sleep (as when CreateEventW failed).
    explicit WorkerStop(UniqueHandle event);
    WorkerStop(const WorkerStop&) = delete;
    WorkerStop& operator=(const WorkerStop&) = delete;

    // From any thread: sets the flag, ends a pause and aborts the active
    // client.
    void Request();
    bool requested() const { return requested_; }
    bool hasEvent() const { return static_cast<bool>(event_); }

    // Sleeps up to ms; ends early when a stop is requested.
    void Pause(DWORD ms) const;

    // The client a stop aborts (null: none). One registered after the stop
    // is aborted at once.
    void SetActiveClient(CTCPClient* client);

private:
    std::atomic<bool> requested_{false};
    UniqueHandle event_;
    std::mutex lock_;  // activeClient_
    CTCPClient* activeClient_ = nullptr;
};

// Registers a client as the active one for a scope.
class ActiveClientScope {
public:
    ActiveClientScope(WorkerStop& stop, CTCPClient& client) : stop_(stop) { stop_.SetActiveClient(&client); }
    ~ActiveClientScope() { stop_.SetActiveClient(nullptr); }
    ActiveClientScope(const ActiveClientScope&) = delete;
    ActiveClientScope& operator=(const ActiveClientScope&) = delete;

private:
    WorkerStop& stop_;
};
