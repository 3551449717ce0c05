/*
 * Builds tiny PNG files in memory and checks that DecodePngPixels turns the plain ones into BGRA
 * pixels and refuses the others. Picture supplies the colours by a formula, filters its rows,
 * compresses them and wraps them in chunks, so the expected result needs no stored image. The
 * accepting tests compare the decoded bytes with that formula or add harmless chunks. The refusing
 * test reuses the same helpers with something damaged or unsupported, and expects the output to
 * stay empty.
 */
#include "ui/png_pixels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// PNG stores its integers with the most significant byte first, whatever the machine does. The
// braces build the string from a list of characters, so zero bytes are kept: 3 becomes 00 00 00
// 03.
std::string BigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
// type and data, which is why those two are joined first. An empty chunk is thus 12 bytes long.
std::string Chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return BigEndian(static_cast<uint32_t>(data.size())) + typed + BigEndian(static_cast<uint32_t>(crc));
}

// The two fixed zeros are the compression and filter methods, the only values PNG defines. The
// data is 13 bytes in this order.
std::string Header(uint32_t width, uint32_t height, int colour, int depth = 8, int interlace = 0) {
    return Chunk("IHDR", BigEndian(width) + BigEndian(height) +
                             std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0,
                                         static_cast<char>(interlace)});
}

std::string Deflated(const std::string& raw) {
    // On entry to compress this is the room available, afterwards the length really written;
    // compressBound gives enough room for the worst case.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    // Without this the unused room would follow the stream as zero bytes.
    out.resize(size);
    return out;
}

const std::string kSignature = "\x89PNG\r\n\x1A\n";

// A 3 x 2 picture: pixel (x, y) has channel c = 40 * x + 90 * y + 7 * c
// (alpha too when there is one), each row filtered by the filter given.
struct Picture {
    // 3 for RGB or 4 for RGBA; File picks the matching colour type, 2 or 6.
    int channels;
    int filters[2];

    // The largest value is 80 + 90 + 21 = 191, so nothing wraps in a byte.
    uint8_t Value(int x, int y, int c) const { return static_cast<uint8_t>(40 * x + 90 * y + 7 * c); }

    // The filtered rows, as an encoder writes them.
    std::string Raw() const {
        // Each row is one filter byte and three pixels, so four channels give 2 * (1 + 12) = 26
        // bytes.
        std::string raw;
        for (int y = 0; y < 2; ++y) {
            raw.push_back(static_cast<char>(filters[y]));
            for (int x = 0; x < 3; ++x) {
                for (int c = 0; c < channels; ++c) {
                    // Neighbours outside the picture count as 0, as PNG prescribes. "Left" is the
                    // same channel one pixel back, not the previous byte.
                    const int left = x > 0 ? Value(x - 1, y, c) : 0;
                    const int up = y > 0 ? Value(x, y - 1, c) : 0;
                    const int upLeft = x > 0 && y > 0 ? Value(x - 1, y - 1, c) : 0;
                    int predicted = 0;
                    switch (filters[y]) {
                        case 1: predicted = left; break;
                        case 2: predicted = up; break;
                        // Computed in int, since the sum of two bytes may not fit in one.
                        case 3: predicted = (left + up) / 2; break;
                        case 4: {
                            const int p = left + up - upLeft;
                            const int a = std::abs(p - left), b = std::abs(p - up), d = std::abs(p - upLeft);
                            // The Paeth rule picks the neighbour closest to p, with ties going to
                            // left, then up, then upLeft; a decoder must use the same order. For
                            // pixel (1, 1), channel 0, left is 90, up 40 and upLeft 0, so p is 130
                            // and left is nearest. The byte stored is 130 - 90 = 40.
                            predicted = a <= b && a <= d ? left : b <= d ? up : upLeft;
                            break;
                        }
                        default: break;
                    }
                    raw.push_back(static_cast<char>(Value(x, y, c) - predicted));
                }
            }
        }
        return raw;
    }

    // The extra chunks go between the header and the image data.
    std::string File(const std::string& extra = "") const {
        const std::string data = Deflated(Raw());
        // The stream split over two IDAT chunks, as encoders may.
        return kSignature + Header(3, 2, channels == 4 ? 6 : 2) + extra + Chunk("IDAT", data.substr(0, 5)) +
               Chunk("IDAT", data.substr(5)) + Chunk("IEND", "");
    }
};

TEST(PngPixels, DecodesEachFilterOfRgbAndRgba) {
    // For both channel counts each of the five filters occurs at least once.
    const Picture pictures[] = {
        {4, {0, 0}}, {4, {1, 2}}, {4, {3, 4}}, {4, {4, 3}}, {3, {0, 2}}, {3, {1, 4}}, {3, {3, 3}},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.channels << " channels, filters " << picture.filters[0] << ","
                                        << picture.filters[1]);
        PngPixels pixels;
        ASSERT_TRUE(DecodePngPixels(picture.File(), &pixels));
        EXPECT_EQ(pixels.width, 3u);
        EXPECT_EQ(pixels.height, 2u);
        // Four bytes per pixel even for RGB. It must hold before the loop below indexes the
        // vector.
        ASSERT_EQ(pixels.bgra.size(), 3u * 2u * 4u);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Rows are packed without padding, top row first: pixel (2, 1) starts at (3 + 2) *
                // 4 = 20.
                const uint8_t* p = &pixels.bgra[(y * 3 + x) * 4];
                EXPECT_EQ(p[0], picture.Value(x, y, 2)) << x << "," << y;
                EXPECT_EQ(p[1], picture.Value(x, y, 1)) << x << "," << y;
                EXPECT_EQ(p[2], picture.Value(x, y, 0)) << x << "," << y;
                // A picture without alpha must come out opaque.
                EXPECT_EQ(p[3], picture.channels == 4 ? picture.Value(x, y, 3) : 0xFF) << x << "," << y;
            }
        }
    }
}

TEST(PngPixels, AcceptsTheChunksThatLeaveThePixelsAsTheyAre) {
    const Picture picture{4, {1, 4}};
    for (const std::string& extra : {Chunk("gAMA", BigEndian(45455)), Chunk("cHRM", std::string(32, '\1')),
                                     Chunk("bKGD", std::string(6, '\0')), Chunk("tEXt", "date:create\0x"),
                                     Chunk("tIME", std::string(7, '\1'))}) {
        PngPixels pixels;
        // Skips the four length bytes to show the chunk's type.
        EXPECT_TRUE(DecodePngPixels(picture.File(extra), &pixels)) << extra.substr(4, 4);
    }
}

TEST(PngPixels, LeavesEveryOtherFileToGdiplus) {
    const Picture picture{4, {0, 2}};
    const std::string good = picture.File();
    std::string badCrc = good;
    // The CRC is left as it was, so it no longer matches the data.
    badCrc[kSignature.size() + 12] ^= 1;  // a byte of IHDR's data
    const std::string raw = [&] {
        std::string r = picture.Raw();
        // The first row's filter byte; PNG defines only 0 to 4.
        r[0] = 5;
        return r;
    }();
    const std::string badFilterFile = kSignature + Header(3, 2, 6) + Chunk("IDAT", Deflated(raw)) + Chunk("IEND", "");
    // 10 of the 26 bytes the header calls for, in a stream that is itself complete.
    const std::string shortData = kSignature + Header(3, 2, 6) +
                                  Chunk("IDAT", Deflated(picture.Raw().substr(0, 10))) + Chunk("IEND", "");
    const std::string longData = kSignature + Header(3, 2, 6) + Chunk("IDAT", Deflated(picture.Raw() + "xx")) +
                                 Chunk("IEND", "");
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"signature only", kSignature},
        {"not a PNG", std::string("GIF89a") + std::string(40, '\0')},
        {"damaged CRC", badCrc},
        {"cut short", good.substr(0, good.size() - 5)},
        {"no IEND", good.substr(0, good.size() - 12)},
        {"IDAT first", kSignature + Chunk("IDAT", Deflated(picture.Raw())) + Header(3, 2, 6) + Chunk("IEND", "")},
        {"no IDAT", kSignature + Header(3, 2, 6) + Chunk("IEND", "")},
        {"unknown filter", badFilterFile},
        {"too few bytes", shortData},
        {"too many bytes", longData},
        {"16-bit", kSignature + Header(3, 2, 6, 16) + Chunk("IDAT", Deflated(picture.Raw())) + Chunk("IEND", "")},
        {"grey", kSignature + Header(3, 2, 0) + Chunk("IDAT", Deflated(picture.Raw())) + Chunk("IEND", "")},
        {"palette", kSignature + Header(3, 2, 3) + Chunk("IDAT", Deflated(picture.Raw())) + Chunk("IEND", "")},
        {"interlaced", kSignature + Header(3, 2, 6, 8, 1) + Chunk("IDAT", Deflated(picture.Raw())) + Chunk("IEND", "")},
        {"no width", kSignature + Header(0, 2, 6) + Chunk("IDAT", Deflated(picture.Raw())) + Chunk("IEND", "")},
        {"too many pixels", kSignature + Header(4097, 4096, 6) + Chunk("IDAT", Deflated(picture.Raw())) +
                                Chunk("IEND", "")},
        {"other gamma", picture.File(Chunk("gAMA", BigEndian(100000)))},
        {"colour profile", picture.File(Chunk("iCCP", std::string("p\0\0", 3)))},
        {"sRGB intent", picture.File(Chunk("sRGB", "\0"))},
        {"transparency colour", picture.File(Chunk("tRNS", std::string(6, '\0')))},
        {"resolution", picture.File(Chunk("pHYs", std::string(9, '\0')))},
        {"unknown critical chunk", picture.File(Chunk("ABCD", ""))},
    };
    for (const auto& c : cases) {
        PngPixels pixels;
        EXPECT_FALSE(DecodePngPixels(c.file, &pixels)) << c.what;
        EXPECT_TRUE(pixels.bgra.empty()) << c.what;
    }
    PngPixels pixels;
    // Shows that the refusals come from the changes and not from the base file.
    EXPECT_TRUE(DecodePngPixels(good, &pixels)) << "the file the damaged ones came from";
}

}  // namespace
