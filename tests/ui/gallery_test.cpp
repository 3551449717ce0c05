// The gallery under Wine: every widget kind in every state painted into an
// opaque and a layered window, captured from the screen, saved as PNG under
// the build tree and read back pixel by pixel. Wine's GDI+ draws without
// anti-aliasing, so colours are compared with a small tolerance at interior
// points, away from text and rounded ends.
#include <algorithm>
#include <functional>
#include <memory>

#include "app/messages.h"
#include "support/gallery.h"
#include "ui/drawing.h"
#include "ui/gdi_objects.h"
#include "ui/gdiplus.h"
#include "ui/ui_scale.h"
#include "support/ui_fixture.h"

using namespace testing_support;
using testing_support::Hex;
using testing_support::Near;

namespace {

// A point inside a widget: fx, fy are fractions of its width and height.
struct Probe {
    int id;
    double fx, fy;
    uint32_t colour;
    const char* what;
};

// Pixels of rgb within r.
int CountNear(const Capture& shot, const UiRect& r, uint32_t colour, int tolerance = 24);

class GalleryTest : public testing_support::UiTest {
protected:
    // Shows the gallery and captures it; saved as name.png.
    void Open(bool layered, const wchar_t* name) {
        window = std::make_unique<GalleryWindow>(skin, layered);
        ShowAndPaint(window->hwnd);
        GetWindowRect(window->hwnd, &area);
        shot = CaptureScreen(area);
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(SavePng(shot, GalleryFolder() + name + L".png"));
    }
    // Screen pixel at a client point of the gallery.
    uint32_t At(int x, int y) const { return shot.At(x, y); }
    const IBaseResource& W(int id) const { return *window->view->Widget(id); }

    void ExpectColours(const std::vector<Probe>& probes) const {
        for (const Probe& p : probes) {
            const UiRect& r = W(p.id).rect;
            const int x = r.left + static_cast<int>(r.Width() * p.fx);
            const int y = r.top + static_cast<int>(r.Height() * p.fy);
            EXPECT_TRUE(Near(At(x, y), p.colour))
                << p.what << " at (" << x << ", " << y << "): " << Hex(At(x, y)) << " wanted " << Hex(p.colour);
        }
    }
    // The first and last rows within r holding a pixel near colour.
    std::pair<int, int> InkRows(const UiRect& r, uint32_t colour) const {
        int top = r.bottom, bottom = r.top;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (Near(At(x, y), colour, 40)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return {top, bottom};
    }

    std::unique_ptr<GalleryWindow> window;
    RECT area{};
    Capture shot;
};

int CountNear(const Capture& shot, const UiRect& r, uint32_t colour, int tolerance) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) count += Near(shot.At(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(GalleryTest, TheOpaqueGalleryShowsTheDefaultColoursOfEveryState) {
    Open(false, L"gallery_opaque");
    ExpectColours({
        {kButtonNormal, 0.06, 0.5, 0xFF4197FF, "button Normal"},
        {kButtonHover, 0.06, 0.5, 0xFF62A6FB, "button Hover"},
        {kButtonPressed, 0.06, 0.5, 0xFF1873DE, "button Pressed"},
        {kButtonDisabled, 0.06, 0.5, 0xFFD8D8D8, "button Disabled"},
        {kButtonNormal, 0.94, 0.2, 0xFF4197FF, "button Normal, right"},
        {kTransparentText, 0.03, 0.1, 0xFFFFFFFF, "text without a style set: a white box"},
        {kProgress0, 0.5, 0.5, 0xFFEEEEEE, "bar at 0 %: all track"},
        {kProgress100, 0.5, 0.5, 0xFF4197FF, "bar at 100 %: all bar"},
        {kProgress37, 0.2, 0.5, 0xFF4197FF, "bar at 37 %: bar part"},
        {kProgress37, 0.7, 0.5, 0xFFEEEEEE, "bar at 37 %: track part"},
        {kLogo, 0.5, 0.2, 0xFF06B663, "logo picture"},
    });
    // The text of a default button is white on the button's colour.
    EXPECT_GT(CountNear(shot, W(kButtonNormal).rect, 0xFFFFFFFF, 30), 20);
    // The background's grey border (1 pixel at the window's edge).
    EXPECT_TRUE(Near(At(0, 200), 0xFFC0C0C0)) << Hex(At(0, 200));
    EXPECT_TRUE(Near(At(300, 0), 0xFFC0C0C0)) << Hex(At(300, 0));
}

TEST_F(GalleryTest, TheBarFillEndsAtItsComputedBoundary) {
    Open(false, L"gallery_opaque_bar");
    const auto& bar = static_cast<const CProgressResource&>(W(kProgress37));
    EXPECT_EQ(bar.barRect.right, bar.rect.left + static_cast<int>(bar.rect.Width() * 37 / 100.0));
    const int y = (bar.rect.top + bar.rect.bottom) / 2;
    EXPECT_TRUE(Near(At(bar.barRect.right - 2, y), 0xFF4197FF)) << Hex(At(bar.barRect.right - 2, y));
    EXPECT_TRUE(Near(At(bar.barRect.right + 2, y), 0xFFEEEEEE)) << Hex(At(bar.barRect.right + 2, y));
}

TEST_F(GalleryTest, CheckBoxesDrawTheirMarkPictureOrNone) {
    Open(false, L"gallery_opaque_checks");
    const auto& on = static_cast<const CCheckboxResource&>(W(kChecked));
    const auto& off = static_cast<const CCheckboxResource&>(W(kUnchecked));
    const auto& odd = static_cast<const CCheckboxResource&>(W(kCheckOdd));
    // The select picture is green at its middle, the deselect one white.
    auto middle = [this](const UiRect& r) { return At((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    EXPECT_GT(CountNear(shot, on.iconRect, 0xFF06B663, 30), on.iconRect.Width() * on.iconRect.Height() / 4);
    EXPECT_EQ(CountNear(shot, off.iconRect, 0xFF06B663, 30), 0);
    EXPECT_GT(CountNear(shot, off.iconRect, 0xFFB3B3B3, 30), 4) << "the deselect box's outline";
    EXPECT_TRUE(Near(middle(off.iconRect), 0xFFFFFFFF)) << Hex(middle(off.iconRect));
    EXPECT_EQ(CountNear(shot, odd.iconRect, 0xFF06B663, 30), 0) << "a mark of 2 draws no picture";
    EXPECT_EQ(CountNear(shot, odd.iconRect, 0xFFB3B3B3, 30), 0);
    // Text colours of the default check box: grey when Normal, blue when Hover.
    EXPECT_GT(CountNear(shot, off.rect, 0xFF4D4D4D, 20), 10);
    EXPECT_GT(CountNear(shot, W(kCheckHover).rect, 0xFF4197FF, 20), 10);
}

TEST_F(GalleryTest, UnderlinedAndPlainTextAndTheHiddenOne) {
    Open(false, L"gallery_opaque_texts");
    const UiRect& underlined = W(kUnderlined).rect;
    EXPECT_GT(CountNear(shot, underlined, 0xFF06B663, 30), 30);
    // The underline is a run of text-coloured pixels wider than any glyph.
    int longestRun = 0;
    for (int y = underlined.top; y < underlined.bottom; ++y) {
        int run = 0;
        for (int x = underlined.left; x < underlined.right; ++x) {
            run = Near(At(x, y), 0xFF06B663, 30) ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    EXPECT_GT(longestRun, 40);
    // The hidden text draws nothing: the background shows (not white-boxed).
    const UiRect& hidden = W(kHiddenText).rect;
    EXPECT_EQ(CountNear(shot, hidden, 0xFF000000, 40), 0);
}

TEST_F(GalleryTest, TheProductNameIsDrawnWithRealChineseGlyphs) {
    Open(false, L"gallery_opaque_name");
    // Dark text pixels in the product name's box.
    EXPECT_GT(CountNear(shot, W(kProductName).rect, 0xFF1A1A1A, 40), 200);

    // Missing glyphs would all be the same box; real ones differ.
    const std::wstring family = InstalledFontFamily(L"Microsoft Yahei");
    EXPECT_FALSE(family.empty()) << "an installed family with Chinese glyphs";
    auto render = [](const wchar_t* text, const wchar_t* familyName) {
        Gdiplus::Bitmap bitmap(40, 40, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        Gdiplus::StringFormat format;
        DrawResourceText(text, 0xFF000000, format, Gdiplus::RectF(0, 0, 40, 40), familyName, 24, false, &graphics);
        std::vector<bool> ink;
        for (UINT y = 0; y < 40; ++y) {
            for (UINT x = 0; x < 40; ++x) {
                Gdiplus::Color c;
                bitmap.GetPixel(x, y, &c);
                ink.push_back(c.GetR() < 128);
            }
        }
        return ink;
    };
    const std::vector<bool> first = render(L"澄", L"Microsoft Yahei"), second = render(L"明", L"Microsoft Yahei"),
                            missing = render(L"\xE000", L"Microsoft Yahei");
    EXPECT_NE(first, second);
    EXPECT_NE(first, missing);
    EXPECT_GT(std::count(first.begin(), first.end(), true), 30);

    // A family that is not installed at all: the one with the glyphs, not
    // the generic sans-serif family and its boxes.
    const std::wstring replacement = InstalledFontFamily(L"No Such Family Here");
    EXPECT_FALSE(replacement.empty());
    EXPECT_EQ(render(L"澄", L"No Such Family Here"), render(L"澄", replacement.c_str()));
    EXPECT_NE(render(L"澄", L"No Such Family Here"), render(L"明", L"No Such Family Here"));
    printf("\"Microsoft Yahei\" draws with \"%ls\"; a missing family with \"%ls\"\n", family.c_str(),
           replacement.c_str());
}

TEST_F(GalleryTest, TheLayeredGalleryIsTransparentOutsideItsRoundedBackground) {
    // An opaque magenta window behind it shows through the corners.
    WNDCLASSEXW backdropClass{};
    backdropClass.cbSize = sizeof backdropClass;
    backdropClass.lpfnWndProc = DefWindowProcW;
    backdropClass.hInstance = GetModuleHandleW(nullptr);
    UniqueGdiObject magenta(CreateSolidBrush(RGB(0xFF, 0x00, 0xFF)));
    backdropClass.hbrBackground = static_cast<HBRUSH>(magenta.get());
    backdropClass.lpszClassName = L"BrisolGalleryBackdrop";
    RegisterClassExW(&backdropClass);
    HWND backdrop = CreateWindowExW(0, backdropClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 300, 160, 680, 480,
                                    nullptr, nullptr, backdropClass.hInstance, nullptr);
    ASSERT_NE(backdrop, nullptr);
    PumpMessages(100);

    Open(true, L"gallery_layered");
    EXPECT_TRUE(GetWindowLongW(window->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    const int w = shot.width, h = shot.height;
    for (const auto& corner : {std::pair<int, int>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {1, 1}}) {
        EXPECT_TRUE(Near(At(corner.first, corner.second), 0xFFFF00FF))
            << "corner (" << corner.first << ", " << corner.second << "): " << Hex(At(corner.first, corner.second));
    }
    // Inside: the white box with its green border, and the widgets.
    EXPECT_TRUE(Near(At(w / 2, 12), 0xFFFFFFFF)) << Hex(At(w / 2, 12));
    EXPECT_TRUE(Near(At(w / 2, 0), 0xFF06B663)) << Hex(At(w / 2, 0));
    EXPECT_TRUE(Near(At(0, h / 2), 0xFF06B663)) << Hex(At(0, h / 2));
    ExpectColours({
        {kButtonNormal, 0.06, 0.5, 0xFF4197FF, "button Normal"},
        {kButtonDisabled, 0.06, 0.5, 0xFFD8D8D8, "button Disabled"},
        {kProgress37, 0.2, 0.5, 0xFF4197FF, "bar part"},
        {kProgress37, 0.7, 0.5, 0xFFEEEEEE, "track part"},
    });
    // A transparent widget background lets the box show: the close button.
    const UiRect& close = W(kCloseButton).rect;
    EXPECT_TRUE(Near(At(close.left + 1, close.top + 1), 0xFFFFFFFF));
    window.reset();
    DestroyWindow(backdrop);
}

TEST_F(GalleryTest, TextIsCentredVerticallyAndTheMovieShowsItsStaticPicture) {
    Open(false, L"gallery_opaque_centre");
    // The white ink of a default button's text sits around its middle.
    const UiRect& r = W(kButtonNormal).rect;
    const auto [top, bottom] = InkRows({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, 0xFFFFFFFF);
    ASSERT_LT(top, bottom);
    EXPECT_NEAR((top + bottom) / 2.0, (r.top + r.bottom) / 2.0, 3.0);
    // The movie without a remote host: its picture, fitted, and a worker
    // that ended after the first paint.
    auto* movie = window->view->As<CMovieResource>(kMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->HasRemotePicture());
    EXPECT_EQ(movie->pictureRect, FitImage(1200, 604, movie->rect));
    EXPECT_EQ(WaitForSingleObject(movie->threadHandle(), 2000), WAIT_OBJECT_0);
    const UiRect& p = movie->pictureRect;
    EXPECT_FALSE(Near(At((p.left + p.right) / 2, p.top + 4), 0xFFFFFFFF)) << "the banner, not the background";
}

TEST_F(GalleryTest, AtDisplayFactorOnePointFiveEverythingGrowsByHalf) {
    // The factor is read from the screen with the first window; set after
    // that, it stands for a display scaled to 150 %.
    { GalleryWindow first(skin, false); }
    SetDisplayFactor(1.5);
    Open(false, L"gallery_opaque_150");
    EXPECT_DOUBLE_EQ(UiScale(), 1.5);
    EXPECT_EQ(shot.width, 900);
    EXPECT_EQ(shot.height, 600);
    // Margins of 16 design pixels are 24 pixels now.
    EXPECT_EQ(W(kButtonNormal).rect.left, 24);
    EXPECT_EQ(W(kButtonNormal).rect.top, 24);
    ExpectColours({
        {kButtonNormal, 0.06, 0.5, 0xFF4197FF, "button Normal"},
        {kButtonPressed, 0.06, 0.5, 0xFF1873DE, "button Pressed"},
        {kProgress37, 0.2, 0.5, 0xFF4197FF, "bar part"},
        {kProgress37, 0.7, 0.5, 0xFFEEEEEE, "track part"},
    });
    // The edit field's font follows the scale: 14 design pixels are 21.
    LOGFONTW font{};
    GetObjectW(window->view->As<CEditResource>(kEdit)->font(), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -21);
    // The product name's ink is about half as tall again as at 1.0.
    const auto [top, bottom] = InkRows(W(kProductName).rect, 0xFF1A1A1A);
    EXPECT_GE(bottom - top, 28) << "24 design pixels at 1.5";
}
