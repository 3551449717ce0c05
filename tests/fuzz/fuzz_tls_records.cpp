// The TLS record framing and the inbox that carries bytes across receives:
// the input is cut into receives (sizes from its first bytes) and framed
// the way the channel does, with a stand-in provider that takes the first
// whole record and leaves the rest as its unused tail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/tls_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cut = 1 + data[0] * 67 % 20000;  // receive size
    const size_t keep = data[1];                   // a tail the provider might claim
    data += 2;
    size -= 2;
    TlsInbox inbox(2 * kTlsMaxRecordBytes);
    std::string taken;  // bytes the provider consumed, in order
    size_t offset = 0;
    while (offset < size) {
        const size_t n = std::min({cut, size - offset, inbox.freeBytes()});
        if (n == 0) break;  // the channel refuses a full inbox as a bad record
        std::memcpy(inbox.freeSpace(), data + offset, n);
        inbox.Received(n);
        offset += n;
        for (;;) {
            bool malformed = false;
            const size_t whole = WholeTlsRecords(inbox.data(), inbox.size(), &malformed);
            if (whole > inbox.size()) __builtin_trap();
            if (whole == 0) {
                if (malformed) return 0;
                const TlsRecordFrame frame = FrameTlsRecord(inbox.data(), inbox.size());
                if (frame.frame != TlsFrame::kPartial || frame.size == 0) __builtin_trap();
                if (inbox.size() + frame.size > kTlsMaxRecordBytes) __builtin_trap();
                break;
            }
            const TlsRecordFrame first = FrameTlsRecord(inbox.data(), inbox.size());
            if (first.frame != TlsFrame::kWhole || first.size > whole || first.size < kTlsRecordHeaderBytes) {
                __builtin_trap();
            }
            taken.append(reinterpret_cast<const char*>(inbox.data()), first.size);
            const size_t before = inbox.size();
            inbox.KeepTail(before - first.size);
            if (inbox.size() != before - first.size) __builtin_trap();
        }
    }
    // Nothing lost or reordered: what was taken is the start of the input.
    if (taken.size() > size || std::memcmp(taken.data(), data, taken.size()) != 0) __builtin_trap();
    TlsPlaintext plain;
    plain.Add(reinterpret_cast<const char*>(data), size);
    char buffer[1024];
    size_t read = 0;
    while (plain.size() > 0) {
        const size_t look = plain.Read(buffer, keep + 1, false);
        const size_t n = plain.Read(buffer, keep + 1, true);
        if (n != look || n == 0 || std::memcmp(buffer, data + read, n) != 0) __builtin_trap();
        read += n;
    }
    if (read != size) __builtin_trap();
    return 0;
}
