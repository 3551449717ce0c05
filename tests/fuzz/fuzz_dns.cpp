// The DNS reply reader on arbitrary datagrams: names at every position and
// the answer records (A and AAAA) after a question of the length the first
// byte says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t questionBytes = data[0];
    const uint8_t* reply = data + 1;
    const size_t length = size - 1;

    DnsResult result;
    ParseDnsAnswers(reply, length, questionBytes, &result);
    if (result.count < 0 || result.count6 < 0 || result.count + result.count6 > kDnsMaxAnswers) __builtin_trap();

    for (size_t position = 0; position < length && position < 64; ++position) {
        std::string name;
        size_t consumed = 0;
        if (!ReadDnsName(reply, length, position, &name, &consumed)) continue;
        if (consumed == 0 || consumed > length - position) __builtin_trap();
        if (name.size() > kDnsMaxNameBytes - 2) __builtin_trap();
    }
    uint16_t id = 0;
    if (DnsReplyId(reply, length, &id) != (length >= 12)) __builtin_trap();
    return 0;
}
