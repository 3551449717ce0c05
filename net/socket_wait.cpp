#include "net/socket_wait.h"

SocketWait WaitForSocket(SOCKET s, bool write, unsigned long long milliseconds) {
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        timeval wait = {static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
        const int n = write ? select(0, nullptr, &ready, &failed, &wait) : select(0, &ready, nullptr, &failed, &wait);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
        if (n == 0) return SocketWait::kTimedOut;
        if (n < 0 || FD_ISSET(s, &failed) || !FD_ISSET(s, &ready)) return SocketWait::kFailed;
        return SocketWait::kReady;
    }
}

ConnectStart StartNonBlockingConnect(SOCKET s, const sockaddr* to, int length) {
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return ConnectStart::kFailed;
    if (connect(s, to, length) == 0) return ConnectStart::kConnected;
    return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::kPending : ConnectStart::kFailed;
}

bool ConnectSucceeded(SOCKET s) {
    int error = 0;
    int size = sizeof error;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

bool ConnectWithin(SOCKET s, const sockaddr* to, int length, unsigned long long milliseconds) {
    switch (StartNonBlockingConnect(s, to, length)) {
        case ConnectStart::kConnected: return true;
        case ConnectStart::kFailed: return false;
        case ConnectStart::kPending: break;
    }
    // Windows reports a failed connect in the except set, not as writable.
    return WaitForSocket(s, true, milliseconds) == SocketWait::kReady && ConnectSucceeded(s);
}
