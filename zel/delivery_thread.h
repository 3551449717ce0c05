// The library's delivery thread: writes committed lines into the outbox
// and delivers the outbox while a library handle exists.
#pragma once

#include <windows.h>

namespace zel {

bool DeliveryRuns();
void StartDelivery();
// Ends the delivery thread, waiting for it up to timeoutMs: a program that
// has released its last handle can end without a thread of ours inside
// the network stack.
void StopDelivery(DWORD timeoutMs);
// Asks for a delivery at once, even while the collector is backing off
// (a new host or protocol); nothing when the thread does not run.
void RequestDelivery();
// Asks for delivery and waits up to timeoutMs while it makes progress.
// lockWaitMs bounds the wait for the queue's locks.
void Flush(DWORD timeoutMs, DWORD lockWaitMs = INFINITE);

}  // namespace zel
