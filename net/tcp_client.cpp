#include "net/tcp_client.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/global_settings.h"
#include "app/installer_state.h"
#include "net/dns_message.h"
#include "net/dns_resolver.h"
#include "net/http_message.h"
#include "net/network_check.h"
#include "net/proxy_discovery.h"
#include "net/socket_wait.h"

namespace {

// How long the proxy path waits for its connect to complete.
constexpr int kProxyConnectWaitMs = 1000;
// Our own waits look at the abort flag this often.
constexpr ULONGLONG kWaitSliceMs = 100;

int ChunkOf(size_t remaining) { return static_cast<int>(std::min<size_t>(remaining, INT_MAX)); }

}  // namespace

CTCPClient::~CTCPClient() { Close(); }

uint16_t CTCPClient::Resolve(const std::string& host, uint16_t port) {
    host_ = host;
    port_ = port;
    bool resolved = false;
    uint8_t dotted[4];
    if (ParseIPv4(host.c_str(), dotted)) {
        // An address needs no resolver, and no DNS server knows it as a name.
        std::memcpy(&address_, dotted, 4);
        resolved = true;
    } else if (resolverMode_ == 0) {
        const hostent* entry = gethostbyname(host.c_str());
        if (entry != nullptr && entry->h_addrtype == AF_INET && entry->h_length == 4 &&
            entry->h_addr_list[0] != nullptr) {
            std::memcpy(&address_, entry->h_addr_list[0], 4);
            resolved = true;
        }
    } else if (resolverMode_ == 1) {
        DnsResult result;
        char dotted[16];
        if (DnsQueryA(&result, dnsServer_.c_str(), host.c_str()) == 0 &&
            FormatIPv4(result.addresses[0], dotted, sizeof dotted) != nullptr) {
            std::memcpy(&address_, result.addresses[0], 4);
            host_ = dotted;
            resolved = true;
        }
    }
    if (!resolved) throw "Can't resolve host name";
    netPort_ = htons(port);
    return netPort_;
}

void CTCPClient::SetResolver(int mode, const std::string& server) {
    resolverMode_ = mode;
    dnsServer_ = server;
}

void CTCPClient::ApplyTimeout(int option, int milliseconds) {
    // -1 stands for the system's default, which is no time-out.
    const DWORD value = milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds);
    setsockopt(socket_, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

void CTCPClient::SetTimeouts(int recvMs, int sendMs) {
    if (recvMs != recvTimeoutMs_) {
        recvTimeoutMs_ = recvMs;
        if (socket_ != INVALID_SOCKET) ApplyTimeout(SO_RCVTIMEO, recvMs);
    }
    if (sendMs != sendTimeoutMs_) {
        sendTimeoutMs_ = sendMs;
        if (socket_ != INVALID_SOCKET) ApplyTimeout(SO_SNDTIMEO, sendMs);
    }
}

void CTCPClient::Connect() {
    {
        SharedStateUse use;
        if (GlobalSettings* settings = use.settings()) {
            CXMutexLock lock(settings->lock);
            proxy_.proxyType = settings->proxyType;
            proxy_.proxyHost = settings->proxyHost;
            proxy_.proxyPort = settings->proxyPort;
        }
    }
    try {
        ConnectOnce();
        return;
    } catch (...) {
        if (aborted_) throw;
    }
    ++failureCount_;
    if (failureCount_ % 2 == 0) {
        proxy_.proxyType = 0;
    } else {
        DiscoverProxy("http://" + host_, &proxy_);
    }
    ConnectOnce();
    SharedStateUse use;
    ReportProxyCheck(proxy_, use.settings());
}

void CTCPClient::OpenSocket() {
    std::lock_guard<std::mutex> lock(socketLock_);
    if (aborted_) throw "user cancel";
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) throw "Can't create socket";
}

void CTCPClient::Abort() {
    std::lock_guard<std::mutex> lock(socketLock_);
    aborted_ = true;
    // No close: the handle stays this client's until its own thread closes
    // it, so Winsock cannot hand the value to another socket while that
    // thread may still use it. The shutdown ends the connection; cancelling
    // the handle's I/O ends a receive or send blocked on it (a shutdown
    // alone does not everywhere). Waits of our own also watch aborted_.
    const SOCKET s = socket_;
    if (s == INVALID_SOCKET) return;
    shutdown(s, SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
}

bool CTCPClient::WaitReady(bool write, ULONGLONG deadline) {
    for (;;) {
        if (aborted_) return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // In slices, so that an Abort is seen soon whatever the socket does.
        const ULONGLONG slice = std::min<ULONGLONG>(deadline - now, kWaitSliceMs);
        const SocketWait result = WaitForSocket(socket_, write, slice);
        if (result != SocketWait::kTimedOut) return result == SocketWait::kReady;
    }
}

ULONGLONG CTCPClient::DeadlineAfter(int milliseconds) {
    return milliseconds < 0 ? ~0ULL : GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
}

void CTCPClient::ConnectOnce() {
    Close();
    OpenSocket();
    if (proxy_.proxyType != 0) {
        ConnectToProxy();
    } else {
        ConnectDirect();
    }
    if (recvTimeoutMs_ != -1) ApplyTimeout(SO_RCVTIMEO, recvTimeoutMs_);
    if (sendTimeoutMs_ != -1) ApplyTimeout(SO_SNDTIMEO, sendTimeoutMs_);
    if (proxy_.proxyType == 0) return;
    if (proxy_.proxyType != 1) throw "Proxy not support";
    if (!ProxyHandshake()) throw "Proxy failed";
}

void CTCPClient::ConnectDirect() {
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = netPort_;
    target.sin_addr.s_addr = address_;
    if (sendTimeoutMs_ < 0) {
        // No time-out set: the system's own wait, as always.
        const auto* to = reinterpret_cast<const sockaddr*>(&target);
        if (connect(socket_, to, sizeof target) == 0) return;
        if (connect(socket_, to, sizeof target) == 0) return;
        throw "Connect failed";
    }
    // A peer that drops SYNs must not hold us for minutes: the connect
    // waits at most the send time-out.
    ConnectWithin(target, DeadlineAfter(sendTimeoutMs_), "Connect failed");
}

void CTCPClient::ConnectWithin(const sockaddr_in& target, ULONGLONG deadline, const char* failure) {
    u_long nonBlocking = 1;
    if (ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) throw "Can't set not block";
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // Windows reports a failed connect in the except set, not as writable.
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(true, deadline)) throw failure;
        int error = 0;
        int size = sizeof error;
        if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error != 0) {
            throw failure;
        }
    }
    u_long blocking = 0;
    if (ioctlsocket(socket_, FIONBIO, &blocking) != 0) throw "Can't set block";
}

void CTCPClient::ConnectToProxy() {
    // A proxy name the system cannot resolve is a proxy that cannot be reached.
    const hostent* entry = gethostbyname(proxy_.proxyHost.c_str());
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4 ||
        entry->h_addr_list[0] == nullptr) {
        throw "Can't connect proxy server";
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(proxy_.proxyPort);
    std::memcpy(&target.sin_addr, entry->h_addr_list[0], 4);
    ConnectWithin(target, DeadlineAfter(kProxyConnectWaitMs), "Can't connect proxy server");
}

bool CTCPClient::ProxyHandshake() {
    const std::string request = BuildConnectRequest(host_, port_);
    send(socket_, request.data(), static_cast<int>(request.size()), 0);
    // The whole reply, up to its blank line and not a byte further (the
    // tunnel's bytes follow), however the proxy splits it.
    const ULONGLONG deadline = DeadlineAfter(recvTimeoutMs_);
    std::string reply;
    while (!IsProxyReplyEnd(reply)) {
        if (reply.size() >= kMaxProxyReplyBytes) return false;
        if (!WaitReady(false, deadline)) return false;
        char byte = 0;
        if (recv(socket_, &byte, 1, 0) != 1) return false;
        reply += byte;
    }
    return IsProxyAccepted(reply);
}

void CTCPClient::SendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int result = send(socket_, bytes.data() + sent, ChunkOf(bytes.size() - sent), 0);
        if (result == SOCKET_ERROR) throw "socket send failed";
        if (result == 0) throw "Server can't recv data";
        sent += static_cast<size_t>(result);
    }
}

void CTCPClient::RecvExactBefore(char* buffer, size_t count, ULONGLONG deadline) {
    ReceiveBefore(buffer, count, deadline, 0);
}

size_t CTCPClient::PeekBefore(char* buffer, size_t count, ULONGLONG deadline) {
    return ReceiveBefore(buffer, count, deadline, MSG_PEEK);
}

size_t CTCPClient::ReceiveBefore(char* buffer, size_t count, ULONGLONG deadline, int flags) {
    // The receive time-out shrinks to what is left once that is less; the
    // receives themselves stay blocking (a reset still reads as an error).
    struct Restore {
        CTCPClient& client;
        bool shortened = false;
        ~Restore() {
            if (shortened) client.ApplyTimeout(SO_RCVTIMEO, client.recvTimeoutMs_);
        }
    } restore{*this};
    size_t received = 0;
    while (received < count) {
        if (deadline != ~0ULL) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) throw "socket recv failed";
            const ULONGLONG left = deadline - now;
            if (recvTimeoutMs_ < 0 || left < static_cast<ULONGLONG>(recvTimeoutMs_)) {
                ApplyTimeout(SO_RCVTIMEO, static_cast<int>(left));
                restore.shortened = true;
            }
        }
        received += ReceiveSome(buffer + received, count - received, flags);
        // A peek looks once: what it saw stays in the stream.
        if (flags & MSG_PEEK) break;
    }
    return received;
}

void CTCPClient::RecvExact(char* buffer, size_t count) {
    size_t received = 0;
    while (received < count) received += ReceiveSome(buffer + received, count - received, 0);
}

size_t CTCPClient::ReceiveSome(char* buffer, size_t count, int flags) {
    const int result = recv(socket_, buffer, ChunkOf(count), flags);
    if (result == SOCKET_ERROR) throw "socket recv failed";
    if (result == 0) throw "Server can't send data";
    return static_cast<size_t>(result);
}

void CTCPClient::Close() {
    std::lock_guard<std::mutex> lock(socketLock_);
    const SOCKET s = socket_.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
}
