// What every Wine suite of the toolkit starts with: the settings record,
// the skin manager (which starts GDI+) and helpers to read colours.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/global_settings.h"
#include "ui/drawing.h"
#include "ui/gdi_objects.h"
#include "ui/skin_resource_manager.h"

namespace testing_support {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateGlobalSettings());
        skin = CreateResourceManager(nullptr);  // its events are not looked at here
        ASSERT_NE(skin, nullptr);
    }
    void TearDown() override {
        if (skin) skin->Release();
        DestroyGlobalSettings();
    }
    IResourceMgr* skin = nullptr;
};

// True when every channel of rgb (0x00RRGGBB) is within tolerance of the
// colour argb (alpha ignored).
inline bool Near(uint32_t rgb, uint32_t argb, int tolerance = 8) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF);
        const int b = static_cast<int>((argb >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

// What was drawn alone on a transparent premultiplied canvas (as a layered
// window's picture is): 0xAARRGGBB per pixel, rows top-down.
struct Ink {
    int width, height;
    std::vector<uint32_t> bits;  // bottom-up, as the DIB holds them
    uint32_t Pixel(int x, int y) const { return bits[static_cast<size_t>(height - 1 - y) * width + x]; }
    int Alpha(int x, int y) const { return static_cast<int>(Pixel(x, y) >> 24); }
};

template <typename Draw>
Ink DrawnAlone(int width, int height, Draw draw) {
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    Ink ink{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    LayeredCanvas canvas(dc.get(), ink.bits.data(), width, height);
    draw(dc.get());
    return ink;
}

// Every pixel of a bitmap as 32bppARGB, row by row; empty when it cannot
// be read.
inline std::vector<uint32_t> PixelsOf(Gdiplus::Image* image) {
    auto* bitmap = static_cast<Gdiplus::Bitmap*>(image);
    const UINT width = bitmap->GetWidth(), height = bitmap->GetHeight();
    Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data;
    std::vector<uint32_t> pixels;
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return pixels;
    for (UINT y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
        pixels.insert(pixels.end(), row, row + width);
    }
    bitmap->UnlockBits(&data);
    return pixels;
}

inline std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%06X", value & 0xFFFFFF);
    return text;
}

}  // namespace testing_support
