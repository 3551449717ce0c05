/*
 * Frames TLS records, keeps the received and decrypted bytes, and turns provider and certificate
 * statuses into decisions, without calling Win32. Framing reads only the five header bytes and
 * never the payload. The inbox keeps its unused bytes at the front, while the plaintext buffer
 * advances a read position instead of moving data. Statuses that the step functions do not list
 * count as failures.
 */
#include "net/tls_records.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kFirstContentType = 20;  // ChangeCipherSpec
constexpr uint8_t kLastContentType = 24;   // heartbeat
// TLS 1.0 to 1.3 all carry 3 as the record's major version.
constexpr uint8_t kRecordMajorVersion = 3;

// Chain error bits (CERT_TRUST_*) and the statuses that explain them.
constexpr uint32_t kRevocationUnknown = 0x00000040u;  // CERT_TRUST_REVOCATION_STATUS_UNKNOWN
constexpr uint32_t kOfflineRevocation = 0x01000000u;  // CERT_TRUST_IS_OFFLINE_REVOCATION
struct ChainBit {
    uint32_t bit;
    uint32_t status;
};
// Order matters: the first matching entry names the failure. Bits 0x21, expired with an untrusted
// root, give CERT_E_EXPIRED.
constexpr ChainBit kChainBits[] = {
    {0x00000001u, 0x800B0101u},  // not time valid: CERT_E_EXPIRED
    {0x00000004u, 0x80092010u},  // revoked: CRYPT_E_REVOKED
    {0x00000008u, 0x80096004u},  // signature not valid: TRUST_E_CERT_SIGNATURE
    {0x00000010u, 0x800B0110u},  // not valid for usage: CERT_E_WRONG_USAGE
    {0x00000020u, 0x800B0109u},  // untrusted root: CERT_E_UNTRUSTEDROOT
};
constexpr uint32_t kChainingFailed = 0x800B010Au;  // CERT_E_CHAINING: partial chain and the rest

}  // namespace

TlsRecordFrame FrameTlsRecord(const uint8_t* data, size_t size) {
    TlsRecordFrame result;
    // Each byte is checked as soon as it is there, so a peer that does not speak TLS is noticed
    // from its first byte, without waiting for a full header.
    if (size >= 1 && (data[0] < kFirstContentType || data[0] > kLastContentType)) {
        result.frame = TlsFrame::kMalformed;
        return result;
    }
    if (size >= 2 && data[1] != kRecordMajorVersion) {
        result.frame = TlsFrame::kMalformed;
        return result;
    }
    if (size < kTlsRecordHeaderBytes) {
        result.size = kTlsRecordHeaderBytes - size;
        return result;
    }
    result.contentType = data[0];
    // The length is big-endian and excludes the header: bytes 01 2C mean 300, so the record is 305
    // bytes. With 200 held, the result is partial with 105 missing.
    const size_t whole = kTlsRecordHeaderBytes + (static_cast<size_t>(data[3]) << 8 | data[4]);
    if (whole > kTlsMaxRecordBytes) {
        result.frame = TlsFrame::kMalformed;
        return result;
    }
    if (size < whole) {
        result.size = whole - size;
        return result;
    }
    result.frame = TlsFrame::kWhole;
    result.size = whole;
    return result;
}

size_t WholeTlsRecords(const uint8_t* data, size_t size, bool* malformed) {
    *malformed = false;
    size_t offset = 0;
    while (offset < size) {
        const TlsRecordFrame frame = FrameTlsRecord(data + offset, size - offset);
        if (frame.frame == TlsFrame::kMalformed) *malformed = true;
        if (frame.frame != TlsFrame::kWhole) break;
        // A whole record is at least five bytes, so the loop always advances. With 305 whole bytes
        // and 4 more, the function returns 305.
        offset += frame.size;
    }
    return offset;
}

// Clamped so that used_ cannot pass the capacity, which would make freeBytes() wrap around.
void TlsInbox::Received(size_t count) { used_ += count <= freeBytes() ? count : freeBytes(); }

void TlsInbox::KeepTail(size_t tail) {
    // A tail equal to used_ is already in place; a larger one would make the subtraction below
    // wrap, so it is ignored.
    if (tail >= used_) return;
    // The ranges may overlap when more than half is kept, hence memmove.
    std::memmove(&bytes_[0], &bytes_[used_ - tail], tail);
    used_ = tail;
}

void TlsPlaintext::Add(const char* bytes, size_t count) {
    // Space is reclaimed only once everything has been consumed; until then new bytes are appended
    // behind the unread ones.
    if (taken_ == bytes_.size()) {
        bytes_.clear();
        taken_ = 0;
    }
    bytes_.append(bytes, count);
}

size_t TlsPlaintext::Read(char* buffer, size_t count, bool consume) {
    const size_t n = count < size() ? count : size();
    std::memcpy(buffer, bytes_.data() + taken_, n);
    if (consume) taken_ += n;
    return n;
}

TlsHandshakeStep StepAfterHandshake(uint32_t status) {
    switch (status) {
        case tls_status::kOk:
            return TlsHandshakeStep::kDone;
        case tls_status::kContinueNeeded:
        // No client certificate is offered: the provider goes on without one.
        case tls_status::kIncompleteCredentials:
            return TlsHandshakeStep::kContinue;
        case tls_status::kIncompleteMessage:
            return TlsHandshakeStep::kNeedBytes;
        default:
            return TlsHandshakeStep::kFailed;
    }
}

TlsReadStep StepAfterDecrypt(uint32_t status) {
    switch (status) {
        case tls_status::kOk:
            return TlsReadStep::kData;
        case tls_status::kIncompleteMessage:
            return TlsReadStep::kNeedBytes;
        case tls_status::kContextExpired:
            return TlsReadStep::kClosed;
        case tls_status::kRenegotiate:
            return TlsReadStep::kRefused;
        default:
            return TlsReadStep::kFailed;
    }
}

uint32_t CertificateVerdict(uint32_t chainErrorBits, uint32_t policyError) {
    if (policyError != 0) return policyError;
    // Revocation that could not be checked is masked out. Bits 0x41 become 0x01 and fail as
    // expired, while 0x40 alone passes.
    const uint32_t bits = chainErrorBits & ~(kRevocationUnknown | kOfflineRevocation);
    if (bits == 0) return 0;
    for (const ChainBit& entry : kChainBits) {
        if (bits & entry.bit) return entry.status;
    }
    // Any remaining bit without a table entry still fails.
    return kChainingFailed;
}

std::string TlsStatusText(uint32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "tls:%08x", static_cast<unsigned>(status));
    return text;
}
