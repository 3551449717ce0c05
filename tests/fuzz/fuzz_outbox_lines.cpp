// The outbox line reader: batches and trimming of a file of JSON lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zel/outbox_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t limit = data[0] * 7u;
    const bool fromStart = (data[1] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    int lines = 0;
    const size_t batch = zel::WholeLinePrefix(text, limit, &lines);
    if (batch > text.size()) __builtin_trap();
    if (batch > 0 && text[batch - 1] != '\n') __builtin_trap();
    if (lines > 1 && batch > limit) __builtin_trap();
    size_t newlines = 0;
    for (size_t i = 0; i < batch; ++i) newlines += text[i] == '\n';
    if (newlines != static_cast<size_t>(lines)) __builtin_trap();
    if (lines == 0 && text.find('\n') != std::string::npos) __builtin_trap();

    const std::string kept = zel::NewestWholeLines(text, fromStart, limit);
    if (kept.size() > limit) __builtin_trap();
    if (!kept.empty()) {
        if (kept.back() != '\n') __builtin_trap();
        // The newest whole lines: a suffix of text up to its last newline,
        // starting at a line's start.
        const size_t end = text.rfind('\n') + 1;
        if (kept.size() > end || text.compare(end - kept.size(), kept.size(), kept) != 0) __builtin_trap();
        const size_t begin = end - kept.size();
        if (begin == 0 ? !fromStart : text[begin - 1] != '\n') __builtin_trap();
    }
    return 0;
}
