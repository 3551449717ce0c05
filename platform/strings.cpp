#include "platform/strings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

int64_t ParseInt64(const std::string& text) {
    // strtoll reads like sscanf("%lld") (leading blanks, a sign, digits)
    // but saturates instead of overflowing.
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::string FormatInt64(int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    return buffer;
}

std::string TrimLeftChars(const std::string& text, const std::string& set) {
    const size_t first = text.find_first_not_of(set);
    return first == std::string::npos ? std::string() : text.substr(first);
}

namespace {

template <typename String>
int FindIn(const String& text, const String& what) {
    if (text.empty() || what.empty()) return -1;
    const size_t at = text.find(what);
    return at == String::npos ? -1 : static_cast<int>(at);
}

template <typename String>
std::vector<String> SplitOn(const String& text, const String& delimiters) {
    std::vector<String> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(delimiters, start);
        if (end == String::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

int FindNarrow(const std::string& text, const std::string& what) { return FindIn(text, what); }
int FindWide(const std::wstring& text, const std::wstring& what) { return FindIn(text, what); }

std::vector<std::string> SplitNarrow(const std::string& text, const std::string& delimiters) {
    return SplitOn(text, delimiters);
}

std::vector<std::wstring> SplitWide(const std::wstring& text, const std::wstring& delimiters) {
    return SplitOn(text, delimiters);
}

std::string LowerHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}
