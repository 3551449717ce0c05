#include "ui/scaled_copy.h"

#include <algorithm>
#include <map>

#include "ui/gdiplus.h"

namespace {

struct KeptCopy {
    UiRect rect;
    Gdiplus::Image* copy;
};

std::map<const Gdiplus::Image*, KeptCopy>& KeptCopies() {
    static std::map<const Gdiplus::Image*, KeptCopy> copies;
    return copies;
}

// A 1:1 copy of the scaled pixels; bilinear sampling would round some of
// them off by one even at 1:1.
void DrawCopy(Gdiplus::Graphics* graphics, Gdiplus::Image* copy, const UiRect& r) {
    const INT left = std::max(r.left, 0), top = std::max(r.top, 0);
    const INT width = r.right + 1 - left, height = r.bottom + 1 - top;
    const Gdiplus::InterpolationMode mode = graphics->GetInterpolationMode();
    graphics->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics->DrawImage(copy, Gdiplus::Rect(left, top, width, height), left, top, width, height, Gdiplus::UnitPixel);
    graphics->SetInterpolationMode(mode);
}

}  // namespace

std::unique_ptr<Gdiplus::Bitmap> MakeScaledCopy(Gdiplus::Image* picture, const UiRect& r) {
    if (!picture || r.Width() <= 0 || r.Height() <= 0 || r.right <= 0 || r.bottom <= 0) return nullptr;
    // GDI+'s allocator answers null when out of memory (-fcheck-new).
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(r.right + 1, r.bottom + 1, PixelFormat32bppARGB));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics graphics(bitmap.get());
    // The bitmap holds the resampled pixels themselves, not blended over
    // its transparent start, so that copying them blends them as the
    // paint's own resampling would have.
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (graphics.DrawImage(picture, r.left, r.top, r.Width(), r.Height()) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

void KeepScaledCopy(const Gdiplus::Image* picture, const UiRect& r, Gdiplus::Image* copy) {
    if (picture && copy) KeptCopies()[picture] = KeptCopy{r, copy};
}

void DropScaledCopy(const Gdiplus::Image* picture) { KeptCopies().erase(picture); }

Gdiplus::Image* KeptScaledCopy(const Gdiplus::Image* picture, const UiRect& r) {
    const auto& copies = KeptCopies();
    const auto kept = copies.find(picture);
    return kept != copies.end() && kept->second.rect == r ? kept->second.copy : nullptr;
}

void DrawPictureInto(Gdiplus::Graphics* graphics, Gdiplus::Image* picture, const UiRect& r) {
    if (!picture) return;
    if (Gdiplus::Image* copy = KeptScaledCopy(picture, r)) {
        DrawCopy(graphics, copy, r);
    } else {
        graphics->DrawImage(picture, r.left, r.top, r.Width(), r.Height());
    }
}
