// The byte and status logic under the TLS channel that needs no Win32:
// framing TLS records in what has arrived, the buffer that carries
// received bytes across receives (and the unused tail the provider hands
// back), and what each provider status means for the next step. The
// records come from the network, so this is also fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Provider status values (SSPI), as plain numbers.
namespace tls_status {
constexpr uint32_t kOk = 0x00000000u;                   // SEC_E_OK
constexpr uint32_t kContinueNeeded = 0x00090312u;       // SEC_I_CONTINUE_NEEDED
constexpr uint32_t kContextExpired = 0x00090317u;       // SEC_I_CONTEXT_EXPIRED
constexpr uint32_t kIncompleteCredentials = 0x00090320u;  // SEC_I_INCOMPLETE_CREDENTIALS
constexpr uint32_t kRenegotiate = 0x00090321u;          // SEC_I_RENEGOTIATE
constexpr uint32_t kIncompleteMessage = 0x80090318u;    // SEC_E_INCOMPLETE_MESSAGE
// Our own reasons, as HRESULTs of the Win32 errors they stand for.
constexpr uint32_t kTimedOut = 0x8007274Cu;             // WSAETIMEDOUT: the peer stalled
constexpr uint32_t kPeerClosed = 0x800704CAu;           // ERROR_GRACEFUL_DISCONNECT: closed in the handshake
constexpr uint32_t kBadRecord = 0x80090326u;            // SEC_E_ILLEGAL_MESSAGE: not TLS records
constexpr uint32_t kRenegotiationRefused = 0x80090321u; // the SEC_I_RENEGOTIATE value as a failure
}  // namespace tls_status

// A TLS record on the wire: 5 header bytes (content type, version, length)
// and at most 2^14 + 2048 bytes of protected payload.
constexpr size_t kTlsRecordHeaderBytes = 5;
constexpr size_t kTlsMaxRecordBytes = kTlsRecordHeaderBytes + 16384 + 2048;

enum class TlsFrame { kWhole, kPartial, kMalformed };

struct TlsRecordFrame {
    TlsFrame frame = TlsFrame::kPartial;
    size_t size = 0;          // whole record, header included (kWhole), or the bytes still needed (kPartial)
    uint8_t contentType = 0;  // 20 ChangeCipherSpec, 21 alert, 22 handshake, 23 application data
};

// The first record in data: whole, partial (with how many more bytes make
// it whole, or the header's missing bytes), or not a TLS record at all.
TlsRecordFrame FrameTlsRecord(const uint8_t* data, size_t size);

// How many leading bytes of data are whole records (0 when the first is
// partial); malformed is set when a record there is not TLS.
size_t WholeTlsRecords(const uint8_t* data, size_t size, bool* malformed);

// Received bytes not yet used by the provider. The provider is handed
// everything held; what it leaves over (SECBUFFER_EXTRA) is the tail,
// which moves to the front for the next call.
class TlsInbox {
public:
    explicit TlsInbox(size_t capacity) : bytes_(capacity, '\0') {}

    uint8_t* data() { return reinterpret_cast<uint8_t*>(&bytes_[0]); }
    size_t size() const { return used_; }
    // Where the next receive writes, and how much fits there.
    char* freeSpace() { return &bytes_[used_]; }
    size_t freeBytes() const { return bytes_.size() - used_; }
    // count bytes were received into freeSpace().
    void Received(size_t count);
    // Keeps only the last tail bytes (the provider's unused input), at the front.
    void KeepTail(size_t tail);
    void Clear() { used_ = 0; }

private:
    std::string bytes_;
    size_t used_ = 0;
};

// Decrypted bytes handed out in the sizes the reader asks for; a look
// (peek) leaves them for the next read.
class TlsPlaintext {
public:
    size_t size() const { return bytes_.size() - taken_; }
    void Add(const char* bytes, size_t count);
    // Copies up to count bytes; consume removes them.
    size_t Read(char* buffer, size_t count, bool consume);

private:
    std::string bytes_;
    size_t taken_ = 0;
};

// What the handshake does after InitializeSecurityContext returned status.
enum class TlsHandshakeStep {
    kDone,         // the session is up (send any last token)
    kContinue,     // send the token, then feed the provider what is left or more bytes
    kNeedBytes,    // the provider's input is incomplete: receive more, keep what is held
    kFailed,
};
TlsHandshakeStep StepAfterHandshake(uint32_t status);

// What reading does after DecryptMessage returned status.
enum class TlsReadStep {
    kData,       // plaintext (possibly none) and maybe an unused tail
    kNeedBytes,  // a partial record: receive more
    kClosed,     // the peer's close_notify: no more data
    kRefused,    // renegotiation asked: refused, the connection ends
    kFailed,
};
TlsReadStep StepAfterDecrypt(uint32_t status);

// The certificate verdict from the chain engine's error bits and the SSL
// policy's error: 0 when both are clean, else the status that explains it.
// A chain error with no policy error still fails (a partial chain passes
// some policy implementations); revocation that could not be checked from
// the cache alone is not an error.
uint32_t CertificateVerdict(uint32_t chainErrorBits, uint32_t policyError);

// "tls:" and the status as eight lower-case hex digits, as telemetry carries it.
std::string TlsStatusText(uint32_t status);
