// The response-header reader: the byte-wise end detection, the splitting
// into lines, the status and Content-Length extraction, and the status of
// a proxy's reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/http_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ResponseHeaderCollector collector;
    size_t taken = 0;
    while (taken < bytes.size()) {
        if (collector.Add(bytes[taken++])) break;
    }
    const std::string& text = collector.text();
    if (text.size() != taken || text.size() > kMaxResponseHeaderBytes + 3) __builtin_trap();
    if (bytes.compare(0, taken, text) != 0) __builtin_trap();

    std::vector<std::string> lines;
    std::string status;
    const int64_t length = ParseResponseHeader(text, &lines, &status);
    if (status.size() != 0 && status.size() != 3) __builtin_trap();
    for (const std::string& line : lines) {
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    if (length != 0 && lines.empty()) __builtin_trap();
    (void)IsReadableBodyLength(length);

    const std::string proxyStatus = StatusOfLine(bytes);
    if (proxyStatus.size() != (bytes.size() > 11 ? 3u : 0u)) __builtin_trap();
    return 0;
}
