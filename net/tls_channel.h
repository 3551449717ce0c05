// TLS client sessions through the system's provider (Schannel, SSPI) over
// a connected stream: the handshake with the server's name, our own check
// of its certificate by the system's chain engine, and the protected
// records both ways. No TLS code of our own: the record and status logic
// around the provider is in net/tls_records.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The connection the records travel over.
class ITlsTransport {
public:
    // At least one byte, at most count; throws on an error, a time-out or
    // the peer's end, as the plain client's receive does.
    virtual size_t ReceiveRaw(char* buffer, size_t count) = 0;
    // Every byte, or throws.
    virtual void SendRaw(const char* bytes, size_t count) = 0;

protected:
    ~ITlsTransport() = default;
};

class TlsChannel {
public:
    // Runs the handshake for serverName (SNI and the certificate's name)
    // and checks the certificate. Throws "TLS handshake failed" or
    // "TLS certificate refused"; status is then set to the reason (a
    // provider or chain status, or one of tls_status).
    TlsChannel(ITlsTransport& transport, const std::string& serverName, uint32_t* status);
    ~TlsChannel();

    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Plaintext: at least one byte, at most count; a look leaves them for
    // the next read. Throws "Server can't send data" after the peer's
    // close_notify or end, "socket recv failed" on a bad record, a refused
    // renegotiation or the transport's failure.
    size_t Read(char* buffer, size_t count, bool peek);
    void Write(const char* bytes, size_t count);
    // Sends close_notify; best effort, never throws.
    void Shutdown() noexcept;

    // The failure's status once Read or Write threw for a TLS reason, else 0.
    uint32_t status() const { return status_; }

private:
    struct Session;
    void Handshake(const std::string& serverName);
    void CheckCertificate(const std::string& serverName);
    void CheckProtocol();
    // One InitializeSecurityContextW call with what the inbox holds (no
    // input on the first); sends the token it makes and keeps the input
    // it left over. A failed send of a token throws failure.
    uint32_t CallProvider(bool first, const char* failure);
    // Lets the provider take a post-handshake message (TLS 1.3 tickets).
    void TakePostHandshake();
    void ReceiveMore();
    [[noreturn]] void Fail(uint32_t status, const char* thrown);

    ITlsTransport& transport_;
    std::unique_ptr<Session> session_;
    uint32_t status_ = 0;
    bool closed_ = false;
};
