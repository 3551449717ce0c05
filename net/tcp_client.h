// One blocking TCP connection (IPv4 or IPv6) with time-outs, the name
// resolution with the own resolver as fallback, and the connect that
// retries once through the user's HTTP proxy (or directly). Failures throw
// constant C-string texts.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/proxy_list.h"
#include "net/tls_channel.h"
#include "net/unique_socket.h"

// One address to connect to, port included.
struct PeerAddress {
    SOCKADDR_STORAGE storage = {};
    int length = 0;
    int family() const { return storage.ss_family; }
};

// The start of each further connect attempt after the one before, while
// that one has neither connected nor failed (RFC 8305's attempt delay).
constexpr int kFamilyStaggerMs = 250;

class CTCPClient : private ITlsTransport {
public:
    CTCPClient() = default;
    virtual ~CTCPClient();

    CTCPClient(const CTCPClient&) = delete;
    CTCPClient& operator=(const CTCPClient&) = delete;

    // Fills host, port, address (the first IPv4 address; none:
    // 0xFFFFFFFF), netPort and the addresses to connect to; returns
    // netPort. A dotted IPv4 or an IPv6 literal is used as it is; a name
    // goes to getaddrinfo (both families, the system's order) or, with the
    // resolver mode 1, to the own resolver: A first, AAAA when its reply
    // held no A record.
    // With an A answer host becomes the dotted address the own resolver
    // gave. Throws "Can't resolve host name".
    uint16_t Resolve(const std::string& host, uint16_t port);
    // Milliseconds, -1 = the system's default. Applied at once to an open
    // socket, and to every later one.
    void SetTimeouts(int recvMs, int sendMs);
    // ConnectOnce with the settings that worked so far; after a failure one
    // retry, through the discovered proxy (odd failures) or directly (even).
    void Connect();
    void ConnectOnce();
    // CONNECT host:port through the connected proxy; true on status 200.
    bool ProxyHandshake();
    void SendAll(const std::string& bytes);
    // Each receive waits up to the receive time-out, however long it all takes.
    void RecvExact(char* buffer, size_t count);
    // All of count by deadline (GetTickCount64 time), or throws as RecvExact.
    void RecvExactBefore(char* buffer, size_t count, ULONGLONG deadline);
    // What has arrived (at least one byte, at most count) by deadline, left
    // in the stream for the next receive; throws as RecvExact.
    size_t PeekBefore(char* buffer, size_t count, ULONGLONG deadline);
    // The GetTickCount64 time milliseconds from now; -1: none.
    static ULONGLONG DeadlineAfter(int milliseconds);
    void Close();

    // Every later connection runs TLS for serverName (its certificate must
    // name it) once TCP, or the proxy's tunnel, is up; empty: plain. A
    // failed handshake or certificate ends the attempt without the proxy
    // retry, and tlsStatus() keeps its reason (0 when TLS did not fail).
    void UseTls(const std::string& serverName) { tlsName_ = serverName; }
    bool usesTls() const { return !tlsName_.empty(); }
    uint32_t tlsStatus() const { return tlsStatus_; }
    // One send or receive in the plain socket's terms (the plaintext under
    // TLS): the count, 0 when the peer ended, below 0 on a failure.
    int SendPiece(const char* bytes, int count);
    int ReceivePiece(char* buffer, int count);

    // From another thread: shuts the socket down, which ends a connect,
    // send or receive this client waits in, and makes every later connection
    // attempt fail at once, without the proxy retry. The socket is closed by
    // the client's own thread (Close, the next connect, the destructor).
    void Abort();
    bool aborted() const { return aborted_; }

    // The resolver the next Resolve uses: 0 system, 1 own resolver at server.
    void SetResolver(int mode, const std::string& server);
    // The proxy the next ConnectOnce uses (Connect sets it itself).
    void SetProxy(const ProxySetting& setting) { proxy_ = setting; }

    const std::string& host() const { return host_; }
    uint32_t address() const { return address_; }
    // The first address of each family in the order the resolver gave,
    // which is the order the connect tries them in.
    const std::vector<PeerAddress>& addresses() const { return addresses_; }
    // The family of the connected socket (AF_INET, AF_INET6; 0 when none).
    int connectedFamily() const { return connectedFamily_; }
    uint16_t port() const { return port_; }
    uint16_t netPort() const { return netPort_; }
    int recvTimeoutMs() const { return recvTimeoutMs_; }
    int sendTimeoutMs() const { return sendTimeoutMs_; }
    int failureCount() const { return failureCount_; }
    SOCKET socketHandle() const { return socket_; }
    const ProxySetting& proxy() const { return proxy_; }
    int resolverMode() const { return resolverMode_; }
    const std::string& dnsServer() const { return dnsServer_; }

protected:
    std::string host_;
    uint32_t address_ = 0xFFFFFFFFu;  // network byte order
    std::vector<PeerAddress> addresses_;
    int connectedFamily_ = 0;
    uint16_t port_ = 0;
    uint16_t netPort_ = 0xFFFF;
    int recvTimeoutMs_ = -1;
    int sendTimeoutMs_ = -1;
    int failureCount_ = 0;
    std::atomic<SOCKET> socket_{INVALID_SOCKET};  // Abort may close it from another thread
    ProxySetting proxy_;
    int resolverMode_ = 0;
    std::string dnsServer_;
    std::atomic<bool> aborted_{false};
    std::mutex socketLock_;  // socket_ against Abort from another thread
    std::string tlsName_;
    std::unique_ptr<TlsChannel> tls_;
    uint32_t tlsStatus_ = 0;
    // The receives of ReceiveBefore and of the handshake end by this time.
    ULONGLONG receiveDeadline_ = ~0ULL;

private:
    // A new socket of family, unless Abort came first.
    void OpenSocket(int family);
    void ConnectDirect();
    void ConnectToProxy();
    // Connects to the candidates in order without blocking, each attempt
    // started kFamilyStaggerMs after the one before (at once when that one
    // failed), the first that connects becoming the client's socket; waits
    // up to deadline and throws failure when none connects.
    void ConnectStaggered(const std::vector<PeerAddress>& candidates, ULONGLONG deadline, const char* failure);
    // The connected attempt becomes socket_ (connected, or the first
    // attempt's socket_ when connected is empty), blocking again.
    void AdoptSocket(UniqueSocket& connected, int family, const char* failure);
    void ApplyTimeout(int option, int milliseconds);
    // Waits until the socket can be written (or read), has failed, the
    // deadline passed or Abort came; true when it is ready.
    bool WaitReady(bool write, ULONGLONG deadline);
    // One receive of up to count bytes; throws on an error or the peer's end.
    size_t ReceiveSome(char* buffer, size_t count, int flags);
    // count bytes (flags 0) or one look (MSG_PEEK) by deadline.
    size_t ReceiveBefore(char* buffer, size_t count, ULONGLONG deadline, int flags);
    // The handshake on the connected socket, within one receive time-out.
    void StartTls();
    // The socket's own bytes, under the deadline if one is set.
    size_t ReceiveRaw(char* buffer, size_t count) override;
    void SendRaw(const char* bytes, size_t count) override;
    size_t ReceiveRawFlags(char* buffer, size_t count, int flags);
    // Sets receiveDeadline_ for a scope, and the receive time-out back after it.
    class DeadlineScope;
    bool timeoutShortened_ = false;
};
