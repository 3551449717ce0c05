// The check of zip entry names before a file of that name is written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/zip_entry_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (!IsPlainZipEntryName(name)) return 0;
    // An accepted name stays in the folder: one component, no escape.
    if (name.empty() || name == "." || name.find("..") != std::string::npos) __builtin_trap();
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') __builtin_trap();
    }
    if (name.back() == '.' || name.back() == ' ') __builtin_trap();
    return 0;
}
