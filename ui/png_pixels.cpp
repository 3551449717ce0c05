#include "ui/png_pixels.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// gAMA of 1/2.2 (in units of 1/100000): what sRGB pictures carry, and no
// change to the pixels.
constexpr uint32_t kSrgbGamma = 45455;
constexpr int kColourRgb = 2;
constexpr int kColourRgba = 6;

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;  // 3 or 4
};

bool ReadHeader(const unsigned char* data, uint32_t length, Header* header) {
    if (length != 13) return false;
    header->width = BigEndian32(data);
    header->height = BigEndian32(data + 4);
    const int depth = data[8], colour = data[9], compression = data[10], filter = data[11], interlace = data[12];
    if (depth != 8 || compression != 0 || filter != 0 || interlace != 0) return false;
    if (colour != kColourRgb && colour != kColourRgba) return false;
    header->channels = colour == kColourRgba ? 4 : 3;
    return header->width > 0 && header->height > 0 &&
           uint64_t{header->width} * header->height <= kMaxPngPixels;
}

// Ancillary chunks that leave the pixels as they are; any other colour
// information (iCCP, sRGB intent, other gamma, significant bits, a
// transparency colour) sends the picture to GDI+.
bool IgnorableChunk(const char* type, const unsigned char* data, uint32_t length) {
    if (std::memcmp(type, "gAMA", 4) == 0) return length == 4 && BigEndian32(data) == kSrgbGamma;
    static const char* const kHarmless[] = {"cHRM", "bKGD", "tEXt", "zTXt", "iTXt", "tIME"};
    for (const char* harmless : kHarmless) {
        if (std::memcmp(type, harmless, 4) == 0) return true;
    }
    return false;
}

// The whole compressed stream into exactly size bytes.
bool Inflate(const std::string& compressed, std::vector<uint8_t>* raw, size_t size) {
    raw->assign(size, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = raw->data();
    stream.avail_out = static_cast<uInt>(size);
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes each row's filter in place; raw holds rows of 1 filter byte and
// stride bytes.
bool Unfilter(std::vector<uint8_t>* raw, uint32_t height, size_t stride, int channels) {
    uint8_t* previous = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw->data() + y * (stride + 1);
        const int filter = row[0];
        uint8_t* pixels = row + 1;
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= static_cast<size_t>(channels) ? pixels[i - channels] : 0;
            const int up = previous ? previous[i] : 0;
            const int upLeft = previous && i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
            switch (filter) {
                case 0: break;
                case 1: pixels[i] = static_cast<uint8_t>(pixels[i] + left); break;
                case 2: pixels[i] = static_cast<uint8_t>(pixels[i] + up); break;
                case 3: pixels[i] = static_cast<uint8_t>(pixels[i] + ((left + up) >> 1)); break;
                case 4: pixels[i] = static_cast<uint8_t>(pixels[i] + Paeth(left, up, upLeft)); break;
                default: return false;
            }
        }
        previous = pixels;
    }
    return true;
}

}  // namespace

bool DecodePngPixels(const std::string& file, PngPixels* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return false;
    Header header;
    std::string compressed;
    bool ended = false;
    for (size_t at = sizeof kSignature; !ended;) {
        // Length, type, data, CRC of type and data.
        if (file.size() - at < 12) return false;
        const uint32_t length = BigEndian32(bytes + at);
        if (length > file.size() - at - 12) return false;
        const char* type = file.data() + at + 4;
        const unsigned char* data = bytes + at + 8;
        if (crc32(0, bytes + at + 4, length + 4) != BigEndian32(data + length)) return false;
        const bool first = at == sizeof kSignature;
        at += 12 + size_t{length};
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (!first || !ReadHeader(data, length, &header)) return false;
        } else if (first) {
            return false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.append(reinterpret_cast<const char*>(data), length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (!IgnorableChunk(type, data, length)) {
            return false;
        }
    }
    if (compressed.empty()) return false;

    const size_t stride = size_t{header.width} * header.channels;
    std::vector<uint8_t> raw;
    if (!Inflate(compressed, &raw, (stride + 1) * header.height)) return false;
    if (!Unfilter(&raw, header.height, stride, header.channels)) return false;

    out->width = header.width;
    out->height = header.height;
    out->bgra.assign(size_t{header.width} * header.height * 4, 0);
    uint8_t* target = out->bgra.data();
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint8_t* source = raw.data() + y * (stride + 1) + 1;
        for (uint32_t x = 0; x < header.width; ++x, source += header.channels, target += 4) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = header.channels == 4 ? source[3] : 0xFF;
        }
    }
    return true;
}
