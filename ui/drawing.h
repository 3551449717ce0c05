// The drawing primitives every widget shares: rounded boxes filled and
// outlined, text in a widget's style, and the font family to draw it with.
#pragma once

#include <cstdint>
#include <string>

#include "ui/gdiplus.h"

void AddRoundedBoxPath(int diameter, Gdiplus::GraphicsPath* path, int x, int y, int width, int height);
void FillBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int x, int y, int width, int height);
void StrokeBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int penWidth, int x, int y, int width,
               int height);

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
