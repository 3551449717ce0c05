// Dotted IPv4 text: whatever parses formats back to text that parses to
// the same address.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a zero byte
    uint8_t address[4] = {};
    if (!ParseIPv4(text.c_str(), address)) return 0;
    char buffer[16];
    if (FormatIPv4(address, buffer, sizeof buffer) == nullptr) __builtin_trap();
    uint8_t again[4] = {};
    if (!ParseIPv4(buffer, again) || std::memcmp(address, again, 4) != 0) __builtin_trap();
    return 0;
}
