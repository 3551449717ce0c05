// The HEAD answer's name and length: header lines matched without regard
// to case, the Content-Disposition file name and Content-Length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "download/header_lines.h"
#include "platform/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitNarrow(text, "\r\n");
    const std::string name = DispositionFileName(lines);
    if (name.size() > text.size()) __builtin_trap();
    if (name.find('"') != std::string::npos) __builtin_trap();
    (void)ContentLengthOf(lines);
    std::string location;
    if (FindHeader(lines, "Location", &location) && location.size() > text.size()) __builtin_trap();
    return 0;
}
