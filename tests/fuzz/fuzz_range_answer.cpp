// The range worker's reading of a response: the end of the header, the
// status, Location and Content-Range, and the rule that a body is taken
// only from the requested start.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/range_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the requested start: 0 or somewhere inside.
    const int64_t next = data[0] & 1 ? 0 : 500;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t count = size - 1;
    const int64_t end = FindHeaderEnd(bytes, count);
    if (end != -1 && (end < 4 || static_cast<size_t>(end) > count)) __builtin_trap();
    const std::string header(bytes, end < 0 ? count : static_cast<size_t>(end));
    const RangeAnswer answer = ReadRangeAnswer(header, next);
    if (answer.kind == RangeAnswer::kRedirect && (answer.location.empty() || answer.status < 300 || answer.status > 399)) {
        __builtin_trap();
    }
    if (answer.kind == RangeAnswer::kBody && answer.status != 206 && !(answer.status == 200 && next == 0)) {
        __builtin_trap();
    }
    int64_t first = 0, last = 0;
    if (ParseContentRange(header, &first, &last) && (first < 0 || last < first)) __builtin_trap();
    return 0;
}
