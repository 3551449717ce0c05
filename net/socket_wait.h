// One wait of a socket for a given time, for the client's own bounded waits.
#pragma once

#include <winsock2.h>

enum class SocketWait { kReady, kTimedOut, kFailed };

// Waits up to milliseconds for s to be writable (write) or readable;
// kFailed for an error or a socket in the except set (a failed connect).
SocketWait WaitForSocket(SOCKET s, bool write, unsigned long long milliseconds);

enum class ConnectStart { kConnected, kPending, kFailed };

// Makes s non-blocking and starts its connect to `to`. kPending: wait
// until s is writable (WaitForSocket), then ask ConnectSucceeded.
ConnectStart StartNonBlockingConnect(SOCKET s, const sockaddr* to, int length);
// Whether the pending connect of s, reported writable, was made.
bool ConnectSucceeded(SOCKET s);
// One connect bounded by milliseconds; s stays non-blocking.
bool ConnectWithin(SOCKET s, const sockaddr* to, int length, unsigned long long milliseconds);
