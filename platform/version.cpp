#include "platform/version.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/strings.h"

namespace {

// Version pieces are digits; anything else ends the number as ParseInt64
// would end it.
int64_t PieceValue(const std::wstring& piece) {
    std::string narrow;
    for (wchar_t c : piece) narrow += (c < 0x80) ? static_cast<char>(c) : '?';
    return ParseInt64(narrow);
}

}  // namespace

bool CachedSetupIsCurrent(const std::wstring& cached, const std::wstring& wanted) {
    const std::vector<std::wstring> left = SplitWide(cached, L".");
    const std::vector<std::wstring> right = SplitWide(wanted, L".");
    if (left.size() != right.size() || left.empty()) return false;
    // Compared from the first piece on: 2.0 is newer than 1.5.
    for (size_t i = 0; i < left.size(); ++i) {
        const int64_t x = PieceValue(left[i]);
        const int64_t y = PieceValue(right[i]);
        if (x != y) return x > y;
    }
    return true;
}

bool IsInstalledVersionUpToDate(const std::string& installed, const std::string& package) {
    const auto p = SplitNarrow(package, ".");
    const auto i = SplitNarrow(installed, ".");
    for (size_t k = 0; k < std::min(p.size(), i.size()); ++k) {
        const int64_t pk = ParseInt64(p[k]);
        const int64_t ik = ParseInt64(i[k]);
        if (pk < ik) return true;
        if (pk > ik) return false;
    }
    return true;
}
