/*
 * Stops a worker through a flag, an event and an abort of its active client. The lock guards only
 * the client pointer, so pauses never wait for it.
 */
#include "net/worker_stop.h"

#include <utility>

#include "net/tcp_client.h"

WorkerStop::WorkerStop() : WorkerStop(UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

WorkerStop::WorkerStop(UniqueHandle event) : event_(std::move(event)) {}

void WorkerStop::Request() {
    // Set before the lock is taken, so a client registered after this function releases the lock
    // sees the flag and is aborted by SetActiveClient.
    requested_ = true;
    if (event_) SetEvent(event_.get());
    std::lock_guard<std::mutex> guard(lock_);
    if (activeClient_ != nullptr) activeClient_->Abort();
}

void WorkerStop::Pause(DWORD ms) const {
    if (event_) {
        WaitForSingleObject(event_.get(), ms);
    } else if (!requested_) {
        Sleep(ms);
    }
}

void WorkerStop::SetActiveClient(CTCPClient* client) {
    std::lock_guard<std::mutex> guard(lock_);
    activeClient_ = client;
    // Checked under the lock: a stop that came just before is not missed.
    if (client != nullptr && requested_) client->Abort();
}
