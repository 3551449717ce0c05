#include "platform/web_address.h"

#include <cwctype>

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    for (size_t i = 0; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || std::towlower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// RFC 3986 leaves these out of an address; a quote would also close the
// "%1" of a handler's command line.
bool MayAppearUnescaped(wchar_t c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    for (wchar_t bad : std::wstring(L"\"<>\\^`{|}")) {
        if (c == bad) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::wstring& address) {
    size_t hostStart = 0;
    if (StartsWithNoCase(address, L"http://")) {
        hostStart = 7;
    } else if (StartsWithNoCase(address, L"https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    if (hostStart >= address.size() || address[hostStart] == L'/' || address[hostStart] == L'?' ||
        address[hostStart] == L'#') {
        return false;
    }
    for (wchar_t c : address) {
        if (!MayAppearUnescaped(c)) return false;
    }
    return true;
}
