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
