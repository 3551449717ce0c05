// The download URL parser and the redirect join.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    try {
        const UrlParts parts = SplitUrl(url);
        if (parts.path.empty() || parts.path[0] != '/') __builtin_trap();
        if (parts.host.empty() || parts.host.find_first_of("/") != std::string::npos) __builtin_trap();
        // Colons only in a host that came in brackets.
        if (parts.host.find(':') != std::string::npos &&
            parts.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
            __builtin_trap();
        }
        if (parts.path.find("//") != std::string::npos) __builtin_trap();
        const std::string joined = RedirectTarget(parts.path, parts.host, parts.port, parts.secure);
        const UrlParts again = SplitUrl(joined);
        if (again.host != parts.host || again.port != parts.port || again.path != parts.path) __builtin_trap();
        if (again.secure != parts.secure || IsDowngrade(parts.secure, joined)) __builtin_trap();
    } catch (const char* text) {
        const std::string thrown = text;
        if (thrown != "invalid url" && thrown != "invalid host") __builtin_trap();
    }
    return 0;
}
