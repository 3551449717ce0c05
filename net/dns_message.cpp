#include "net/dns_message.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kRecordFixedBytes = 10;  // TYPE, CLASS, TTL, RDLENGTH
// Every pointer of a valid name is followed by at least one label before
// the next, so a name of 255 bytes cannot need more pointers than this.
constexpr int kMaxPointers = 128;
constexpr uint16_t kTypeCname = 5;

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

}  // namespace

bool ParseIPv4(const char* text, uint8_t address[4]) {
    if (text == nullptr || address == nullptr) return false;
    int parts = 0;
    int value = 0;
    bool inPart = false;
    uint8_t bytes[4] = {};
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (!inPart) {
                if (parts == 4) return false;
                ++parts;
                inPart = true;
                value = 0;
            }
            value = value * 10 + (*p - '0');
            if (value > 255) return false;
            bytes[parts - 1] = static_cast<uint8_t>(value);
        } else if (*p == '.') {
            if (!inPart || parts >= 4) return false;
            inPart = false;
        } else {
            return false;
        }
    }
    if (parts != 4 || !inPart) return false;
    std::memcpy(address, bytes, 4);
    return true;
}

const char* FormatIPv4(const uint8_t address[4], char* buffer, size_t size) {
    if (address == nullptr || buffer == nullptr || size < 16) return nullptr;
    std::snprintf(buffer, size, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return buffer;
}

std::string EncodeDnsName(const std::string& name) {
    // A fully qualified name ("example.com.") is the same name.
    const std::string dotted = !name.empty() && name.back() == '.' ? name : name + ".";
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i < dotted.size(); ++i) {
        if (dotted[i] != '.') continue;
        const size_t count = i - start;
        out += static_cast<char>(count & 0xFF);
        out.append(dotted, start, count);
        start = i + 1;
    }
    out += '\0';
    return out;
}

bool IsSendableDnsName(const std::string& labelForm) {
    if (labelForm.empty() || labelForm.size() > kDnsMaxNameBytes) return false;
    size_t at = 0;
    while (at < labelForm.size()) {
        const uint8_t count = static_cast<uint8_t>(labelForm[at]);
        // The name ends with its only zero-length label, and it has one
        // other at least: the root alone is no host.
        if (count == 0) return at > 0 && at + 1 == labelForm.size();
        if (count > 63) return false;
        at += 1u + count;
    }
    return false;
}

std::string BuildDnsQuery(uint16_t id, const std::string& name, uint16_t type) {
    std::string packet;
    packet += static_cast<char>(id & 0xFF);  // little-endian, as the id was always stored
    packet += static_cast<char>(id >> 8);
    packet += '\x01';  // standard query, recursion desired
    packet += '\x00';
    packet.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);  // QDCOUNT 1, the others 0
    packet += EncodeDnsName(name);
    packet += static_cast<char>(type >> 8);  // QTYPE
    packet += static_cast<char>(type & 0xFF);
    packet.append("\x00\x01", 2);  // QCLASS IN
    return packet;
}

bool ReadDnsName(const uint8_t* reply, size_t length, size_t position, std::string* name,
                 size_t* consumed) {
    if (reply == nullptr || name == nullptr || consumed == nullptr) return false;
    std::string dotted;
    size_t wireBytes = 0;  // label form: length bytes, labels, final zero
    size_t at = position;
    size_t used = 0;
    bool jumped = false;
    int pointers = 0;
    for (;;) {
        if (at >= length) return false;
        const uint8_t byte = reply[at];
        if (byte >= 0xC0) {
            if (at + 1 >= length) return false;
            if (++pointers > kMaxPointers) return false;
            const size_t target = static_cast<size_t>(((byte << 8) | reply[at + 1]) - 0xC000);
            if (target >= length) return false;
            if (!jumped) used += 2;
            jumped = true;
            at = target;
            continue;
        }
        // Lengths 64..191 are label types nobody uses: not a name we read.
        if (byte >= 0x40) return false;
        if (!jumped) used += 1u + byte;
        wireBytes += 1u + byte;
        if (wireBytes > kDnsMaxNameBytes) return false;
        if (byte == 0) break;
        if (at + 1 + byte > length) return false;
        dotted.append(reinterpret_cast<const char*>(reply + at + 1), byte);
        dotted += '.';
        at += 1u + byte;
    }
    if (!dotted.empty()) dotted.pop_back();
    *name = dotted;
    *consumed = used;
    return true;
}

void ParseDnsAnswers(const uint8_t* reply, size_t length, size_t questionBytes, DnsResult* result) {
    if (result == nullptr) return;
    result->count = 0;
    result->count6 = 0;
    if (reply == nullptr || length < kHeaderBytes) return;
    const int answers = Read16(reply + 6) < kDnsMaxAnswers ? Read16(reply + 6) : kDnsMaxAnswers;
    size_t at = kHeaderBytes + questionBytes;
    if (at > length) return;

    DnsResult found;
    for (int i = 0; i < answers; ++i) {
        std::string owner;
        size_t consumed = 0;
        if (!ReadDnsName(reply, length, at, &owner, &consumed)) return;
        at += consumed;
        if (length - at < kRecordFixedBytes) return;
        const uint16_t type = Read16(reply + at);
        const size_t dataLength = Read16(reply + at + 8);
        at += kRecordFixedBytes;
        if (length - at < dataLength) return;
        if (type == kDnsTypeA) {
            if (dataLength < 4) return;
            std::memcpy(found.addresses[found.count++], reply + at, 4);
        } else if (type == kDnsTypeAAAA) {
            if (dataLength < 16) return;
            std::memcpy(found.addresses6[found.count6++], reply + at, 16);
        } else if (type == kTypeCname) {
            std::string target;
            if (!ReadDnsName(reply, length, at, &target, &consumed) || consumed > dataLength) return;
        }
        // Every record is skipped by its own length, whatever its type holds.
        at += dataLength;
    }
    *result = found;
}

bool DnsReplyId(const uint8_t* reply, size_t length, uint16_t* id) {
    if (reply == nullptr || id == nullptr || length < kHeaderBytes) return false;
    *id = static_cast<uint16_t>(reply[0] | (reply[1] << 8));
    return true;
}

DnsReceipt JudgeDnsReceipt(const uint8_t* reply, int received, int socketError, bool fromServer,
                           uint16_t queryId) {
    if (received < 0) return socketError == kDnsPortUnreachableError ? DnsReceipt::kWaitOn : DnsReceipt::kGiveUp;
    uint16_t id = 0;
    if (fromServer && DnsReplyId(reply, static_cast<size_t>(received), &id) && id == queryId) return DnsReceipt::kReply;
    return DnsReceipt::kWaitOn;
}
