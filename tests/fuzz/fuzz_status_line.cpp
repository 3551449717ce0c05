// The status of a proxy's reply to CONNECT.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/http_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string status = StatusOfLine(reply);
    if (status.size() != (reply.size() > 11 ? 3u : 0u)) __builtin_trap();
    if (!status.empty() && reply.compare(9, 3, status) != 0) __builtin_trap();
    // Three characters parse as 200 only when they are "200".
    if (IsProxyAccepted(reply) != (status == "200")) __builtin_trap();
    return 0;
}
