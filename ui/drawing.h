// The drawing primitives every widget shares: rounded boxes filled and
// outlined, text in a widget's style, and the font family to draw it with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/gdiplus.h"

void AddRoundedBoxPath(int diameter, Gdiplus::GraphicsPath* path, int x, int y, int width, int height);
void FillBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int x, int y, int width, int height);
void StrokeBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int penWidth, int x, int y, int width,
               int height);

// A layered window's picture: a premultiplied (PixelFormat32bppPARGB) GDI+
// bitmap over the bits of a 32-bit bottom-up DIB section, the form
// UpdateLayeredWindow takes (AC_SRC_ALPHA wants premultiplied colours). A
// graphics made from the DIB's DC instead would keep no alpha, or the
// colours unmultiplied. While the canvas exists (on the painting thread),
// GraphicsFor of that DC draws on the bitmap.
class LayeredCanvas {
public:
    LayeredCanvas(HDC dc, void* bits, int width, int height);
    ~LayeredCanvas();
    LayeredCanvas(const LayeredCanvas&) = delete;
    LayeredCanvas& operator=(const LayeredCanvas&) = delete;

private:
    friend std::unique_ptr<Gdiplus::Graphics> GraphicsFor(HDC dc);
    HDC dc_;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    LayeredCanvas* outer_;
};

// A graphics to draw on dc: on its layered canvas when it has one.
std::unique_ptr<Gdiplus::Graphics> GraphicsFor(HDC dc);

// The family to draw with for a style's family name: the name itself when
// it is installed; otherwise an installed family with Chinese glyphs (under
// Wine the replacement family), and only then GDI+'s generic sans-serif.
// GDI+ here does not fall back by itself and would draw boxes.
std::wstring InstalledFontFamily(const std::wstring& family);

// Draws text in a font of family, em size sizePixels and the underline
// flag into layout: plain text for underlined fonts, a filled path
// otherwise. A text whose format wraps goes over as many lines as the
// layout's height holds.
void DrawResourceText(const std::wstring& text, uint32_t argb, const Gdiplus::StringFormat& format,
                      const Gdiplus::RectF& layout, const std::wstring& family, double sizePixels,
                      bool underline, Gdiplus::Graphics* graphics);
