// The pixels of the skin's PNG pictures, decoded here with zlib. GDI+ under
// the imaging component costs milliseconds per picture in component look-ups
// alone, most of the first page's build; the skin's pictures are all of one
// plain kind (8-bit RGB or RGBA, not interlaced, no colour profile), which
// this reads in well under a millisecond. Anything else is left to GDI+.
// No Win32 here: it is built natively and fuzzed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows top-down, 4 bytes a pixel in the order blue, green, red, alpha,
    // not premultiplied: the memory layout of GDI+'s 32bppARGB.
    std::vector<uint8_t> bgra;
};

// Most pixels a picture may have (the skin's largest is 1200 x 800).
constexpr uint64_t kMaxPngPixels = 4096ull * 4096ull;

// True with the pixels for a valid PNG of 8-bit RGB or RGBA, not
// interlaced, whose every chunk's CRC holds and that carries no colour
// information other than an sRGB gamma (gAMA of 1/2.2) or chromaticities;
// false for anything else (damaged, another kind, or more than
// kMaxPngPixels pixels), which the caller hands to GDI+ instead.
bool DecodePngPixels(const std::string& file, PngPixels* out);
