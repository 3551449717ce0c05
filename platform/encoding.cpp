#include "platform/encoding.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
    if (MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), n) <= 0) return {};
    return buffer.data();
}

std::string ToNarrow(UINT codePage, const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), n, nullptr, nullptr) <= 0) {
        return {};
    }
    return buffer.data();
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring& text) { return ToNarrow(CP_ACP, text); }
std::string WideToUtf8(const std::wstring& text) { return ToNarrow(CP_UTF8, text); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }

bool IsValidUtf8(const std::string& text) {
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) > 0;
}
