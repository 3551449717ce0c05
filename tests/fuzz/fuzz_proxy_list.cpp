// The system's proxy list text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/proxy_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ProxySetting setting;
    ParseProxyList(text, &setting);
    if (setting.proxyType != 0 && setting.proxyType != 1) __builtin_trap();
    if (setting.proxyType == 1) {
        if (setting.proxyHost.empty()) __builtin_trap();
        if (setting.proxyHost.find_first_of(";") != std::string::npos) __builtin_trap();
        // A host with colons is an IPv6 address that came in brackets.
        if (setting.proxyHost.find(':') != std::string::npos &&
            setting.proxyHost.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
            __builtin_trap();
        }
    } else if (!setting.proxyHost.empty() || setting.proxyPort != 0) {
        __builtin_trap();
    }
    return 0;
}
