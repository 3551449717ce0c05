#include "zel/delivery.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "net/socket_wait.h"
#include "net/tls_channel.h"
#include "net/unique_socket.h"
#include "zel/outbox.h"

namespace zel {

namespace {

// The end of one delivery attempt: a collector that trickles its answer
// (or reads the request slowly) must not hold the delivery for longer.
class Deadline {
public:
    explicit Deadline(DWORD ms) : end_(GetTickCount64() + ms) {}
    // What is left, at least 0.
    DWORD Left() const {
        const ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }

private:
    ULONGLONG end_;
};

// Waits until s can be written (or read), at most until the deadline;
// true when it is ready.
bool WaitReady(SOCKET s, bool write, const Deadline& deadline) {
    const DWORD left = deadline.Left();
    return left != 0 && WaitForSocket(s, write, left) == SocketWait::kReady;
}

// Connects without blocking; the socket stays non-blocking, every later
// call waits through WaitReady.
bool ConnectWithin(const Endpoint& endpoint, const Deadline& deadline, UniqueSocket* sock) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);

    sock->reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!*sock) return false;
    const DWORD left = deadline.Left();
    return left != 0 &&
           ::ConnectWithin(sock->get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address), left);
}

bool SendAll(SOCKET s, const char* bytes, size_t count, const Deadline& deadline) {
    size_t sent = 0;
    while (sent < count) {
        if (!WaitReady(s, true, deadline)) return false;
        const int n = send(s, bytes + sent, static_cast<int>(count - sent), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One receive within the deadline: the count, 0 for the peer's end, -1
// for a failure or the deadline.
int ReceiveWithin(SOCKET s, char* buffer, size_t count, const Deadline& deadline) {
    for (;;) {
        if (!WaitReady(s, false, deadline)) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        const int n = recv(s, buffer, static_cast<int>(count), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        return n < 0 ? -1 : n;
    }
}

// The non-blocking socket under a TLS session, every wait within the
// delivery's deadline.
class DeadlineTransport : public ITlsTransport {
public:
    DeadlineTransport(SOCKET s, const Deadline& deadline) : s_(s), deadline_(deadline) {}
    size_t ReceiveRaw(char* buffer, size_t count) override {
        const int n = ReceiveWithin(s_, buffer, count, deadline_);
        if (n == 0) throw "Server can't send data";
        if (n < 0) throw "socket recv failed";
        return static_cast<size_t>(n);
    }
    void SendRaw(const char* bytes, size_t count) override {
        if (!SendAll(s_, bytes, count, deadline_)) throw "socket send failed";
    }

private:
    SOCKET s_;
    const Deadline& deadline_;
};

// The request and the start of the answer, over TLS or plain.
class Exchange {
public:
    Exchange(SOCKET s, const Deadline& deadline) : s_(s), deadline_(deadline), transport_(s, deadline) {}
    ~Exchange() {
        if (tls_) tls_->Shutdown();
    }
    // Throws when the handshake or the certificate fails.
    void StartTls(const std::string& host) { tls_.reset(new TlsChannel(transport_, host, nullptr)); }
    bool Send(const std::string& bytes) {
        if (!tls_) return SendAll(s_, bytes.data(), bytes.size(), deadline_);
        try {
            tls_->Write(bytes.data(), bytes.size());
            return true;
        } catch (...) {
            return false;
        }
    }
    int Receive(char* buffer, size_t count) {
        if (!tls_) return ReceiveWithin(s_, buffer, count, deadline_);
        try {
            return static_cast<int>(tls_->Read(buffer, count, false));
        } catch (...) {
            return -1;
        }
    }

private:
    SOCKET s_;
    const Deadline& deadline_;
    DeadlineTransport transport_;
    std::unique_ptr<TlsChannel> tls_;
};

}  // namespace

bool PostLines(const Endpoint& endpoint, const std::string& body, DWORD timeoutMs) {
    if (endpoint.host.empty() || endpoint.port <= 0 || endpoint.port > 65535) return false;
    const Deadline deadline(timeoutMs);
    UniqueSocket sock;
    if (!ConnectWithin(endpoint, deadline, &sock)) return false;
    Exchange exchange(sock.get(), deadline);
    if (endpoint.secure) {
        try {
            exchange.StartTls(endpoint.host);
        } catch (...) {
            return false;  // a refused certificate or handshake: the lines wait in the outbox
        }
    }
    std::string host = endpoint.host;
    if (endpoint.port != (endpoint.secure ? 443 : 80)) host += ":" + std::to_string(endpoint.port);
    const std::string path = endpoint.path.empty() ? "/" : endpoint.path;
    const std::string request = "POST " + path + " HTTP/1.1\r\n"
                                "Host: " + host + "\r\n"
                                "Content-Type: application/x-ndjson; charset=utf-8\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                "Connection: close\r\n"
                                "\r\n" + body;
    if (!exchange.Send(request)) return false;
    std::string answer;
    char buffer[512];
    while (answer.find("\r\n") == std::string::npos && answer.size() < 4096) {
        const int n = exchange.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    // "HTTP/1.x 2xx"
    return answer.size() >= 12 && answer.compare(0, 7, "HTTP/1.") == 0 && answer[8] == ' ' && answer[9] == '2';
}

int DeliverBatch(Outbox& outbox, const Endpoint& endpoint, DWORD timeoutMs) {
    int lines = 0;
    const std::string batch = outbox.ReadBatch(kBatchLimit, &lines);
    if (lines == 0) return 0;
    if (!PostLines(endpoint, batch, timeoutMs)) return -1;
    outbox.DropDelivered(batch);
    return lines;
}

}  // namespace zel
