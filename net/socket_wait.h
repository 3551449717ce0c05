// One wait of a socket for a given time, for the client's own bounded waits.
#pragma once

#include <winsock2.h>

enum class SocketWait { kReady, kTimedOut, kFailed };

// Waits up to milliseconds for s to be writable (write) or readable;
// kFailed for an error or a socket in the except set (a failed connect).
SocketWait WaitForSocket(SOCKET s, bool write, unsigned long long milliseconds);
