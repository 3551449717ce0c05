// The check of the names a setup program may be stored under, and the
// name taken from a URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/file_name_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes per wide character, as names arrive after conversion.
    std::wstring name;
    for (size_t i = 0; i + 1 < size; i += 2) name += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (IsPlainFileName(name)) {
        if (name.empty() || name == L"." || name == L"..") __builtin_trap();
        if (name.find_first_of(L"\\/:") != std::wstring::npos) __builtin_trap();
    }
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string segment = LastUrlSegment(url);
    if (segment.find_first_of("/?") != std::string::npos) __builtin_trap();
    return 0;
}
