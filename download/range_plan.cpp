#include "download/range_plan.h"

#include "platform/strings.h"

std::vector<ByteRange> SplitRanges(int64_t total, int count) {
    std::vector<ByteRange> ranges;
    if (count <= 0) return ranges;
    const int64_t chunk = total / count;
    const int64_t rest = total % count;
    for (int i = 0; i < count; ++i) {
        ByteRange range;
        range.next = i * chunk;
        range.last = range.next + chunk - 1;
        if (i == count - 1) range.last += rest;
        ranges.push_back(range);
    }
    return ranges;
}

namespace {

// Version pieces are digits; anything else ends the number as ParseInt64
// would end it.
int64_t PieceValue(const std::wstring& piece) {
    std::string narrow;
    for (wchar_t c : piece) narrow += (c < 0x80) ? static_cast<char>(c) : '?';
    return ParseInt64(narrow);
}

}  // namespace

bool VersionAtLeast(const std::wstring& a, const std::wstring& b) {
    const std::vector<std::wstring> left = SplitWide(a, L".");
    const std::vector<std::wstring> right = SplitWide(b, L".");
    if (left.size() != right.size() || left.empty()) return false;
    // Compared from the first piece on: 2.0 is newer than 1.5.
    for (size_t i = 0; i < left.size(); ++i) {
        const int64_t x = PieceValue(left[i]);
        const int64_t y = PieceValue(right[i]);
        if (x != y) return x > y;
    }
    return true;
}
