#include "zel/text.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace zel {

std::string Base64Encode(const std::string& bytes) {
    if (bytes.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    DWORD size = 0;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size) || size == 0) {
        return {};
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, &text[0], &size)) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool Base64Decode(const std::string& text, std::string* bytes) {
    bytes->clear();
    if (text.empty()) return true;
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr)) {
        return false;
    }
    std::string decoded(size, '\0');
    if (size > 0 && !CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                                          reinterpret_cast<BYTE*>(&decoded[0]), &size, nullptr, nullptr)) {
        return false;
    }
    decoded.resize(size);
    // The decoder skips white space and ignores unused bits: only the one
    // text that encodes these bytes is canonical.
    if (decoded.empty() || Base64Encode(decoded) != text) return false;
    *bytes = std::move(decoded);
    return true;
}

}  // namespace zel
