// Pictures scaled ahead of their first paint. A copy made for exactly the
// rectangle a widget draws its picture into gives the same pixels, to the
// bit, as the picture scaled in the paint itself, on a layered window's
// premultiplied canvas and on an opaque DC, and it is drawn only for that
// picture and rectangle. The skin's preparation makes such a copy of the
// page background from the embedded archive and hands it over only with a
// picture file of the very same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/work_folder.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"
#include "ui/gdiplus.h"
#include "ui/scaled_copy.h"
#include "ui/skin_preparation.h"
#include "ui/widgets.h"

using testing_support::DrawnAlone;
using testing_support::Ink;
using testing_support::PixelsOf;

namespace {

// A picture with detail in every pixel and alpha from clear to opaque, so
// that any other resampling or blending would show.
std::unique_ptr<Gdiplus::Bitmap> PatternPicture(int width, int height) {
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    EXPECT_EQ(bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data), Gdiplus::Ok);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t alpha = static_cast<uint32_t>(x * 255 / (width - 1));
            row[x] = alpha << 24 | static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) << 16 |
                     static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((y * 5) & 0xFF);
        }
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}

// What draw leaves on an opaque 32-bit DIB that starts with a pattern of
// its own (a window's DC, which keeps no alpha).
Ink DrawnOnOpaque(int width, int height, const std::function<void(HDC)>& draw) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as Ink reads it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    UniqueGdiObject dib(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_NE(bits, nullptr);
    Ink ink{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    if (!bits) return ink;
    auto* pixels = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < ink.bits.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    {
        SelectedObject selected(dc.get(), dib.get());
        draw(dc.get());
        GdiFlush();
    }
    std::memcpy(ink.bits.data(), bits, ink.bits.size() * 4);
    return ink;
}

size_t PixelsDiffering(const Ink& a, const Ink& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.bits.size(); ++i) differing += a.bits[i] != b.bits[i];
    return differing;
}

// The widget drawn on both kinds of canvas, its picture taken from the copy
// kept for it, and again scaled in the paint once the copy is dropped.
void ExpectTheCopyDrawsThePaintsPixels(CImageResource& widget, Gdiplus::Image* picture) {
    const auto draw = [&](HDC dc) { widget.Draw(dc); };
    ASSERT_NE(KeptScaledCopy(picture, widget.pictureRect), nullptr);
    const Ink layered = DrawnAlone(600, 400, draw);
    const Ink opaque = DrawnOnOpaque(600, 400, draw);
    const Ink layeredAgain = DrawnAlone(600, 400, draw);
    DropScaledCopy(picture);
    ASSERT_EQ(KeptScaledCopy(picture, widget.pictureRect), nullptr);
    EXPECT_EQ(PixelsDiffering(layered, DrawnAlone(600, 400, draw)), 0u) << "on a layered canvas";
    EXPECT_EQ(PixelsDiffering(opaque, DrawnOnOpaque(600, 400, draw)), 0u) << "on an opaque DC";
    EXPECT_EQ(PixelsDiffering(layeredAgain, layered), 0u) << "a second paint from the same copy";
    const UiRect& r = widget.rect;
    EXPECT_NE(layered.Alpha(r.left + r.Width() / 2, r.top + r.Height() / 2), 0) << "nothing drawn";
}

const UiRect kPage{0, 0, 600, 400};

PictureAheadRequest BackgroundAt(const UiRect& r) {
    PictureAheadRequest request;
    request.name = L"main_bg.png";
    request.widgetRect = r;
    return request;
}

// A manager taking its work from a preparation of the work folder that made
// the background ahead (placed over the page, unless asked otherwise);
// released, then the preparation, at the end.
struct PreparedSkin {
    explicit PreparedSkin(bool placed = true) : ahead(GetWorkFolder(), {L"main_bg.png"}) {
        if (placed) ahead.PlaceAhead({BackgroundAt(kPage)});
        mgr = CreateResourceManager(nullptr, &ahead);
    }
    ~PreparedSkin() {
        if (mgr) mgr->Release();
    }
    SkinPreparation ahead;
    IResourceMgr* mgr = nullptr;
};

class ScaledCopy : public testing_support::UiTest {};
class SkinPreparationTest : public testing_support::UiTest {};

}  // namespace

TEST_F(ScaledCopy, AWidgetDrawnFromItsCopyHasThePixelsOfThePictureScaledInThePaint) {
    struct Case {
        const char* name;
        bool skinBackground;  // the page background from the skin, else the pattern picture
        bool cover;
        UiRect place;
    } const cases[] = {
        {"the skin's background covering the page", true, true, kPage},
        {"the skin's background fitted at an offset", true, false, {17, 9, 417, 309}},
        {"a translucent picture covering an odd rectangle", false, true, {5, 3, 336, 218}},
        {"a translucent picture fitted", false, false, kPage},
    };
    std::unique_ptr<Gdiplus::Bitmap> pattern = PatternPicture(700, 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gdiplus::Image* picture = c.skinBackground ? skin->GetImage(L"main_bg.png") : pattern.get();
        ASSERT_NE(picture, nullptr);
        CImageResource widget(1, nullptr, RESOURCE_BACKGROUND);
        widget.cover = c.cover;
        widget.SetPicture(picture);
        widget.Place(c.place.left, c.place.top, c.place.right, c.place.bottom);
        ASSERT_NE(widget.pictureRect.Width(), static_cast<int>(picture->GetWidth()));
        std::unique_ptr<Gdiplus::Bitmap> copy = MakeScaledCopy(picture, widget.pictureRect);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetWidth(), static_cast<UINT>(widget.pictureRect.right + 1)) << "a pixel beyond the edge";
        KeepScaledCopy(picture, widget.pictureRect, copy.get());
        ExpectTheCopyDrawsThePaintsPixels(widget, picture);
    }
}

TEST_F(ScaledCopy, IsDrawnOnlyForItsPictureAndRectangle) {
    std::unique_ptr<Gdiplus::Bitmap> large = PatternPicture(700, 500);
    std::unique_ptr<Gdiplus::Bitmap> other = PatternPicture(700, 500);
    const UiRect half{10, 20, 360, 270};
    std::unique_ptr<Gdiplus::Bitmap> copy = MakeScaledCopy(large.get(), half);
    ASSERT_NE(copy, nullptr);
    KeepScaledCopy(large.get(), half, copy.get());
    EXPECT_EQ(KeptScaledCopy(large.get(), half), copy.get());
    EXPECT_EQ(KeptScaledCopy(large.get(), UiRect{10, 20, 361, 270}), nullptr) << "another size";
    EXPECT_EQ(KeptScaledCopy(large.get(), UiRect{11, 20, 361, 270}), nullptr) << "another place";
    EXPECT_EQ(KeptScaledCopy(other.get(), half), nullptr) << "another picture";
    DropScaledCopy(large.get());
    EXPECT_EQ(KeptScaledCopy(large.get(), half), nullptr) << "dropped";

    // A paint takes its pixels from the kept copy, for that rectangle only:
    // a solid green copy shows where the picture was to be drawn.
    Gdiplus::Bitmap green(601, 401, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics fill(&green);
        fill.Clear(Gdiplus::Color(255, 0, 200, 0));
    }
    KeepScaledCopy(large.get(), kPage, &green);
    const auto drawnInto = [&](const UiRect& r) {
        return DrawnAlone(600, 400, [&](HDC dc) {
            std::unique_ptr<Gdiplus::Graphics> graphics = GraphicsFor(dc);
            DrawPictureInto(graphics.get(), large.get(), r);
        });
    };
    EXPECT_EQ(drawnInto(kPage).Pixel(300, 200), 0xFF00C800u) << "drawn from the copy";
    EXPECT_NE(drawnInto(UiRect{0, 0, 599, 400}).Pixel(300, 200), 0xFF00C800u) << "another rectangle: scaled";
    DropScaledCopy(large.get());

    EXPECT_EQ(MakeScaledCopy(large.get(), UiRect{-400, 0, -50, 250}), nullptr) << "wholly left of the origin";
    EXPECT_EQ(MakeScaledCopy(large.get(), UiRect{0, 0, 0, 250}), nullptr) << "no pixel";
    EXPECT_EQ(MakeScaledCopy(nullptr, half), nullptr);
}

TEST_F(SkinPreparationTest, ThePlacedBackgroundComesWithTheFilesPixelsAndACopyThatPaintsTheSame) {
    // The fixture's manager has unpacked the pictures into the work folder.
    PreparedSkin prepared;
    ASSERT_NE(prepared.mgr, nullptr);
    Gdiplus::Image* picture = prepared.mgr->GetImage(L"main_bg.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(PixelsOf(picture) == PixelsOf(skin->GetImage(L"main_bg.png"))) << "the file's own pixels";
    EXPECT_EQ(prepared.mgr->GetImage(L"main_bg.png"), picture) << "taken once";

    CImageResource widget(1, nullptr, RESOURCE_BACKGROUND);
    widget.SetPicture(picture);
    widget.Place(kPage.left, kPage.top, kPage.right, kPage.bottom);
    ExpectTheCopyDrawsThePaintsPixels(widget, picture);
    // The other pictures were decoded ahead from their files.
    EXPECT_TRUE(PixelsOf(prepared.mgr->GetImage(L"logo.png")) == PixelsOf(skin->GetImage(L"logo.png")));
}

TEST_F(SkinPreparationTest, APictureFileOfOtherBytesIsDecodedFromTheFileWithoutACopy) {
    const std::wstring images = GetWorkFolder() + L"images\\";
    testing_support::WriteFileBytes(images + L"main_bg.png", testing_support::ReadFileBytes(images + L"logo.png"));
    PreparedSkin prepared;
    ASSERT_NE(prepared.mgr, nullptr);
    Gdiplus::Image* picture = prepared.mgr->GetImage(L"main_bg.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 240u) << "the file's picture, not the embedded one";
    EXPECT_EQ(KeptScaledCopy(picture, FitImage(240, 240, kPage)), nullptr);
    EXPECT_EQ(KeptScaledCopy(picture, kPage), nullptr);
}

TEST_F(SkinPreparationTest, APictureNeverPlacedIsDecodedOnlyAndAPreparationNeverTakenEnds) {
    {
        PreparedSkin prepared(false);
        ASSERT_NE(prepared.mgr, nullptr);
        Gdiplus::Image* picture = prepared.mgr->GetImage(L"main_bg.png");
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(PixelsOf(picture) == PixelsOf(skin->GetImage(L"main_bg.png")));
        EXPECT_EQ(KeptScaledCopy(picture, kPage), nullptr);
    }
    // Neither placed nor taken: its workers end with it.
    SkinPreparation untouched(GetWorkFolder(), {L"main_bg.png", L"install_banner.png"});
}
