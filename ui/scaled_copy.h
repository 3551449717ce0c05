// A large picture drawn into a rectangle of another size costs GDI+ a full
// resampling in every paint (the page background: most of the first
// paint). A scaled copy does that resampling once, ahead of the paint, with
// the very call a paint makes (the same default interpolation, the same
// coordinates: GDI+'s resampling depends on where the picture lands, not
// only on the sizes), into a bitmap of its own; a paint then copies those
// pixels 1:1 and ends with the same pixels, to the bit.
#pragma once

#include <memory>

#include "ui/geometry.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
class Image;
}

// picture resampled into r, in a bitmap from the origin to a pixel beyond
// r's right and bottom edges (where the resampling still touches); none
// when r holds no pixel right and below the origin or GDI+ fails. Any
// thread may make one, from a picture no other thread uses meanwhile.
std::unique_ptr<Gdiplus::Bitmap> MakeScaledCopy(Gdiplus::Image* picture, const UiRect& r);

// The copies the paints draw from, by the picture and the rectangle they
// were made for; for the UI thread. A copy is kept until its picture is
// dropped, and is owned by whoever kept it.
void KeepScaledCopy(const Gdiplus::Image* picture, const UiRect& r, Gdiplus::Image* copy);
void DropScaledCopy(const Gdiplus::Image* picture);
// The copy kept for picture drawn into exactly r; none otherwise.
Gdiplus::Image* KeptScaledCopy(const Gdiplus::Image* picture, const UiRect& r);

// Draws picture into r: from its copy when one was kept for exactly r,
// resampled here otherwise.
void DrawPictureInto(Gdiplus::Graphics* graphics, Gdiplus::Image* picture, const UiRect& r);
