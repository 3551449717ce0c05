// The skin's PNG reader: any bytes end in a refusal or in pixels that fill
// exactly the picture's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/png_pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngPixels pixels;
    if (!DecodePngPixels(std::string(reinterpret_cast<const char*>(data), size), &pixels)) return 0;
    if (pixels.width == 0 || pixels.height == 0) __builtin_trap();
    if (uint64_t{pixels.width} * pixels.height > kMaxPngPixels) __builtin_trap();
    if (pixels.bgra.size() != size_t{pixels.width} * pixels.height * 4) __builtin_trap();
    return 0;
}
