#include "net/tcp_client.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "net/dns_message.h"
#include "net/dns_resolver.h"
#include "net/http_message.h"
#include "net/network_check.h"
#include "net/network_fallbacks.h"
#include "net/proxy_discovery.h"
#include "net/socket_wait.h"
#include "platform/failure_reason.h"

namespace {

// How long the proxy path waits for its connect to complete.
constexpr int kProxyConnectWaitMs = 1000;
// Our own waits look at the abort flag this often.
constexpr ULONGLONG kWaitSliceMs = 100;

int ChunkOf(size_t remaining) { return static_cast<int>(std::min<size_t>(remaining, INT_MAX)); }

}  // namespace

CTCPClient::~CTCPClient() { Close(); }

namespace {

PeerAddress IPv4Peer(const uint8_t address[4]) {
    PeerAddress peer;
    auto* in = reinterpret_cast<sockaddr_in*>(&peer.storage);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr, address, 4);
    peer.length = sizeof(sockaddr_in);
    return peer;
}

PeerAddress IPv6Peer(const uint8_t address[16]) {
    PeerAddress peer;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer.storage);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, address, 16);
    peer.length = sizeof(sockaddr_in6);
    return peer;
}

// The first address of each family, in the order they came: a further
// address of a family is never tried (the first one is what a connect has
// always used).
void AddFirstOfFamily(const PeerAddress& peer, std::vector<PeerAddress>* out) {
    for (const PeerAddress& known : *out) {
        if (known.family() == peer.family()) return;
    }
    out->push_back(peer);
}

// getaddrinfo's answer, both families, in the system's order; numericOnly
// takes only a literal and asks no resolver.
std::vector<PeerAddress> SystemAddresses(const std::string& host, bool numericOnly) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (numericOnly) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    std::vector<PeerAddress> out;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
        if ((at->ai_family != AF_INET && at->ai_family != AF_INET6) || at->ai_addr == nullptr ||
            at->ai_addrlen > sizeof(SOCKADDR_STORAGE)) {
            continue;
        }
        PeerAddress peer;
        std::memcpy(&peer.storage, at->ai_addr, at->ai_addrlen);
        peer.length = static_cast<int>(at->ai_addrlen);
        AddFirstOfFamily(peer, &out);
    }
    freeaddrinfo(list);
    return out;
}

void SetPort(PeerAddress* peer, uint16_t netPort) {
    if (peer->family() == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&peer->storage)->sin6_port = netPort;
    } else {
        reinterpret_cast<sockaddr_in*>(&peer->storage)->sin_port = netPort;
    }
}

}  // namespace

uint16_t CTCPClient::Resolve(const std::string& host, uint16_t port) {
    host_ = host;
    port_ = port;
    std::vector<PeerAddress> found;
    uint8_t dotted[4];
    if (ParseIPv4(host.c_str(), dotted)) {
        // An address needs no resolver, and no DNS server knows it as a name.
        found.push_back(IPv4Peer(dotted));
    } else if (host.find(':') != std::string::npos) {
        // A name never holds a colon: an IPv6 literal or nothing.
        found = SystemAddresses(host, true);
    } else if (resolverMode_ == 0) {
        found = SystemAddresses(host, false);
    } else if (resolverMode_ == 1) {
        DnsResult result;
        char text[16];
        const int a = DnsQuery(&result, dnsServer_.c_str(), host.c_str(), kDnsTypeA);
        if (a == 0 && FormatIPv4(result.addresses[0], text, sizeof text) != nullptr) {
            found.push_back(IPv4Peer(result.addresses[0]));
            host_ = text;
        } else if (a == 1 && DnsQuery(&result, dnsServer_.c_str(), host.c_str(), kDnsTypeAAAA) == 0) {
            // Only after the server answered: a silent one costs one wait, as always.
            // The name stays: it is what the Host header and TLS need.
            found.push_back(IPv6Peer(result.addresses6[0]));
        }
    }
    if (found.empty()) throw "Can't resolve host name";
    netPort_ = htons(port);
    address_ = 0xFFFFFFFFu;
    for (PeerAddress& peer : found) {
        SetPort(&peer, netPort_);
        if (peer.family() == AF_INET && address_ == 0xFFFFFFFFu) {
            address_ = reinterpret_cast<const sockaddr_in*>(&peer.storage)->sin_addr.s_addr;
        }
    }
    addresses_ = found;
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
        if (NetworkFallbacks* settings = use.settings()) {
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
        // A refused handshake or certificate is the server's, whatever the route.
        if (aborted_ || tlsStatus_ != 0) throw;
        LogCurrentFailure("direct connect");
    }
    ++failureCount_;
    if (failureCount_ % 2 == 0) {
        proxy_.proxyType = 0;
    } else {
        DiscoverProxy((usesTls() ? "https://" : "http://") + HostForHeader(host_), &proxy_);
    }
    ConnectOnce();
    SharedStateUse use;
    ReportProxyCheck(proxy_, use.settings());
}

void CTCPClient::OpenSocket(int family) {
    std::lock_guard<std::mutex> lock(socketLock_);
    if (aborted_) throw "user cancel";
    socket_ = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) throw "Can't create socket";
}

void CTCPClient::AdoptSocket(UniqueSocket& connected, int family, const char* failure) {
    std::unique_lock<std::mutex> lock(socketLock_);
    // An Abort during the connect shut down socket_ only.
    if (aborted_) throw failure;
    if (connected) {
        // A later attempt won: it replaces the first one's socket.
        const SOCKET first = socket_.exchange(connected.release());
        if (first != INVALID_SOCKET) closesocket(first);
    }
    connectedFamily_ = family;
    lock.unlock();
    u_long blocking = 0;
    if (ioctlsocket(socket_, FIONBIO, &blocking) != 0) throw "Can't set block";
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
    tlsStatus_ = 0;
    if (aborted_) throw "user cancel";
    if (proxy_.proxyType != 0) {
        ConnectToProxy();
    } else {
        ConnectDirect();
    }
    if (recvTimeoutMs_ != -1) ApplyTimeout(SO_RCVTIMEO, recvTimeoutMs_);
    if (sendTimeoutMs_ != -1) ApplyTimeout(SO_SNDTIMEO, sendTimeoutMs_);
    if (proxy_.proxyType != 0) {
        if (proxy_.proxyType != 1) throw "Proxy not support";
        if (!ProxyHandshake()) throw "Proxy failed";
    }
    // Inside the proxy's tunnel too: the proxy sees only the records.
    if (usesTls()) StartTls();
}

class CTCPClient::DeadlineScope {
public:
    DeadlineScope(CTCPClient& client, ULONGLONG deadline) : client_(client), saved_(client.receiveDeadline_) {
        client.receiveDeadline_ = deadline;
    }
    ~DeadlineScope() {
        client_.receiveDeadline_ = saved_;
        if (client_.timeoutShortened_) {
            client_.timeoutShortened_ = false;
            client_.ApplyTimeout(SO_RCVTIMEO, client_.recvTimeoutMs_);
        }
    }

private:
    CTCPClient& client_;
    ULONGLONG saved_;
};

void CTCPClient::StartTls() {
    // A peer that accepts and then stalls the handshake costs one receive
    // time-out, however it trickles.
    DeadlineScope scope(*this, DeadlineAfter(recvTimeoutMs_));
    tls_.reset(new TlsChannel(*this, tlsName_, &tlsStatus_));
}

void CTCPClient::ConnectDirect() {
    if (addresses_.empty()) throw "Connect failed";
    if (sendTimeoutMs_ < 0 && addresses_.size() == 1) {
        // No time-out set: the system's own wait, as always, on socket_ so
        // that an Abort ends it.
        OpenSocket(addresses_[0].family());
        const auto* to = reinterpret_cast<const sockaddr*>(&addresses_[0].storage);
        if (connect(socket_, to, addresses_[0].length) != 0 && connect(socket_, to, addresses_[0].length) != 0) {
            throw "Connect failed";
        }
        connectedFamily_ = addresses_[0].family();
        return;
    }
    // A peer that drops SYNs must not hold us for minutes: the connect
    // waits at most the send time-out, whichever family answers.
    ConnectStaggered(addresses_, DeadlineAfter(sendTimeoutMs_), "Connect failed");
}

void CTCPClient::ConnectStaggered(const std::vector<PeerAddress>& candidates, ULONGLONG deadline,
                                  const char* failure) {
    // The first attempt's socket is socket_ (an Abort shuts it down, as it
    // always did); later ones are owned here until one of them wins.
    struct Attempt {
        UniqueSocket owned;
        SOCKET handle;
        int family;
    };
    std::vector<Attempt> pending;
    size_t next = 0;
    ULONGLONG nextStart = 0;
    for (;;) {
        if (aborted_) throw failure;
        const ULONGLONG now = GetTickCount64();
        if (next < candidates.size() && (pending.empty() || now >= nextStart)) {
            const PeerAddress& peer = candidates[next];
            Attempt attempt{UniqueSocket(), INVALID_SOCKET, peer.family()};
            if (next++ == 0) {
                OpenSocket(peer.family());
                attempt.handle = socket_;
            } else {
                attempt.owned.reset(::socket(peer.family(), SOCK_STREAM, IPPROTO_TCP));
                attempt.handle = attempt.owned.get();
            }
            nextStart = now + kFamilyStaggerMs;
            if (attempt.handle == INVALID_SOCKET) continue;
            const ConnectStart start =
                StartNonBlockingConnect(attempt.handle, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length);
            if (start == ConnectStart::kConnected) {
                AdoptSocket(attempt.owned, attempt.family, failure);
                return;
            }
            if (start == ConnectStart::kPending) pending.push_back(std::move(attempt));
            continue;
        }
        if (pending.empty() || now >= deadline) throw failure;

        // Windows reports a failed connect in the except set, not as writable.
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        for (const Attempt& attempt : pending) {
            FD_SET(attempt.handle, &ready);
            FD_SET(attempt.handle, &failed);
        }
        ULONGLONG until = deadline;
        if (next < candidates.size()) until = std::min(until, nextStart);
        // In slices, so that an Abort is seen soon.
        const ULONGLONG slice = std::min<ULONGLONG>(until > now ? until - now : 0, kWaitSliceMs);
        timeval wait = {0, static_cast<long>(slice) * 1000};
        const int n = select(0, nullptr, &ready, &failed, &wait);
        if (n == SOCKET_ERROR && WSAGetLastError() != WSAEINTR) throw failure;
        if (n <= 0) continue;
        for (size_t i = 0; i < pending.size();) {
            const SOCKET s = pending[i].handle;
            if (!FD_ISSET(s, &ready) && !FD_ISSET(s, &failed)) {
                ++i;
                continue;
            }
            if (!FD_ISSET(s, &failed) && ConnectSucceeded(s)) {
                AdoptSocket(pending[i].owned, pending[i].family, failure);
                return;
            }
            // This one failed: the next candidate need not wait its turn.
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            nextStart = GetTickCount64();
        }
    }
}

void CTCPClient::ConnectToProxy() {
    // A proxy name the system cannot resolve is a proxy that cannot be reached.
    std::vector<PeerAddress> candidates =
        SystemAddresses(proxy_.proxyHost, proxy_.proxyHost.find(':') != std::string::npos);
    if (candidates.empty()) throw "Can't connect proxy server";
    for (PeerAddress& peer : candidates) SetPort(&peer, htons(proxy_.proxyPort));
    ConnectStaggered(candidates, DeadlineAfter(kProxyConnectWaitMs), "Can't connect proxy server");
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
    if (tls_) {
        tls_->Write(bytes.data(), bytes.size());
    } else {
        SendRaw(bytes.data(), bytes.size());
    }
}

void CTCPClient::SendRaw(const char* bytes, size_t count) {
    size_t sent = 0;
    while (sent < count) {
        const int result = send(socket_, bytes + sent, ChunkOf(count - sent), 0);
        if (result == SOCKET_ERROR) throw "socket send failed";
        if (result == 0) throw "Server can't recv data";
        sent += static_cast<size_t>(result);
    }
}

int CTCPClient::SendPiece(const char* bytes, int count) {
    if (!tls_) return send(socket_, bytes, count, 0);
    try {
        tls_->Write(bytes, static_cast<size_t>(count));
        return count;
    } catch (...) {
        LogCurrentFailure("tls send");
        return SOCKET_ERROR;
    }
}

int CTCPClient::ReceivePiece(char* buffer, int count) {
    if (!tls_) return recv(socket_, buffer, count, 0);
    try {
        return static_cast<int>(tls_->Read(buffer, static_cast<size_t>(count), false));
    } catch (const char* text) {
        // The same answers a plain receive gives: 0 for the peer's end.
        if (std::strcmp(text, "Server can't send data") == 0) return 0;
        LogFailureReason("tls receive", text);
        return SOCKET_ERROR;
    }
}

void CTCPClient::RecvExactBefore(char* buffer, size_t count, ULONGLONG deadline) {
    ReceiveBefore(buffer, count, deadline, 0);
}

size_t CTCPClient::PeekBefore(char* buffer, size_t count, ULONGLONG deadline) {
    return ReceiveBefore(buffer, count, deadline, MSG_PEEK);
}

size_t CTCPClient::ReceiveBefore(char* buffer, size_t count, ULONGLONG deadline, int flags) {
    DeadlineScope scope(*this, deadline);
    size_t received = 0;
    while (received < count) {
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
    if (!tls_) return ReceiveRawFlags(buffer, count, flags);
    try {
        return tls_->Read(buffer, count, (flags & MSG_PEEK) != 0);
    } catch (...) {
        tlsStatus_ = tls_->status();
        throw;
    }
}

size_t CTCPClient::ReceiveRaw(char* buffer, size_t count) { return ReceiveRawFlags(buffer, count, 0); }

size_t CTCPClient::ReceiveRawFlags(char* buffer, size_t count, int flags) {
    // The receive time-out shrinks to what is left of the deadline once that
    // is less; the receives themselves stay blocking (a reset still reads as
    // an error).
    if (receiveDeadline_ != ~0ULL) {
        const ULONGLONG now = GetTickCount64();
        if (now >= receiveDeadline_) {
            WSASetLastError(WSAETIMEDOUT);
            throw "socket recv failed";
        }
        const ULONGLONG left = receiveDeadline_ - now;
        if (recvTimeoutMs_ < 0 || left < static_cast<ULONGLONG>(recvTimeoutMs_)) {
            ApplyTimeout(SO_RCVTIMEO, static_cast<int>(left));
            timeoutShortened_ = true;
        }
    }
    const int result = recv(socket_, buffer, ChunkOf(count), flags);
    if (result == SOCKET_ERROR) throw "socket recv failed";
    if (result == 0) throw "Server can't send data";
    return static_cast<size_t>(result);
}

void CTCPClient::Close() {
    if (tls_) {
        tls_->Shutdown();
        tls_.reset();
    }
    std::lock_guard<std::mutex> lock(socketLock_);
    const SOCKET s = socket_.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
    connectedFamily_ = 0;
}
