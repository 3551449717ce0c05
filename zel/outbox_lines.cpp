#include "zel/outbox_lines.h"

namespace zel {

size_t WholeLinePrefix(const std::string& text, size_t maxBytes, int* lineCount) {
    int count = 0;
    size_t end = 0;
    while (end < text.size()) {
        const size_t newline = text.find('\n', end);
        if (newline == std::string::npos) break;
        if (count > 0 && newline + 1 > maxBytes) break;
        end = newline + 1;
        ++count;
    }
    if (lineCount) *lineCount = count;
    return end;
}

std::string NewestWholeLines(const std::string& text, bool fromStart, size_t keepBytes) {
    const size_t last = text.rfind('\n');
    if (last == std::string::npos) return {};
    const size_t end = last + 1;
    size_t begin = end > keepBytes ? end - keepBytes : 0;
    // A kept line must start right after a newline (or at the file's start).
    if (begin > 0 || !fromStart) {
        const size_t newline = text.find('\n', begin > 0 ? begin - 1 : 0);
        begin = newline + 1;  // newline <= last, so never npos
    }
    return text.substr(begin, end - begin);
}

}  // namespace zel
