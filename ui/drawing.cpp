#include "ui/drawing.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "ui/geometry.h"

namespace {

Gdiplus::REAL Real(int value) { return static_cast<Gdiplus::REAL>(value); }

// The innermost canvas of this thread; painting is the UI thread's.
thread_local LayeredCanvas* currentCanvas = nullptr;

// Restores the page unit a box routine changed.
class PixelUnits {
public:
    explicit PixelUnits(Gdiplus::Graphics* graphics) : graphics_(graphics), unit_(graphics->GetPageUnit()) {
        graphics_->SetPageUnit(Gdiplus::UnitPixel);
    }
    ~PixelUnits() { graphics_->SetPageUnit(unit_); }
    PixelUnits(const PixelUnits&) = delete;
    PixelUnits& operator=(const PixelUnits&) = delete;

private:
    Gdiplus::Graphics* graphics_;
    Gdiplus::Unit unit_;
};

bool GdiplusKnowsFamily(const std::wstring& name) {
    Gdiplus::FontFamily family(name.c_str());
    return family.IsAvailable() && family.GetLastStatus() == Gdiplus::Ok;
}

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM names) {
    // Vertical variants ("@name") and bitmap fonts cannot be drawn as paths.
    if (font->lfFaceName[0] != L'@' && (type & TRUETYPE_FONTTYPE)) {
        reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(font->lfFaceName);
    }
    return 1;
}

// Installed families with Chinese glyphs, in the system's order.
std::vector<std::wstring> ChineseFamilies() {
    std::vector<std::wstring> names;
    HDC screen = GetDC(nullptr);
    if (!screen) return names;
    LOGFONTW wanted{};
    wanted.lfCharSet = GB2312_CHARSET;
    EnumFontFamiliesExW(screen, &wanted, CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(nullptr, screen);
    return names;
}

std::wstring ResolveFamily(const std::wstring& family) {
    if (GdiplusKnowsFamily(family)) return family;
    for (const std::wstring& name : ChineseFamilies()) {
        if (GdiplusKnowsFamily(name)) return name;
    }
    // Empty: GDI+'s generic sans-serif.
    return {};
}

// Some GDI+ builds (Wine's) lay a string path out from the top whatever the
// line alignment says. Centring the glyphs' bounds on the layout's middle
// gives the same picture everywhere: where the path is centred already the
// move is a pixel at most.
void CentreVertically(Gdiplus::GraphicsPath* path, const Gdiplus::StringFormat& format,
                      const Gdiplus::RectF& layout) {
    if (format.GetLineAlignment() != Gdiplus::StringAlignmentCenter) return;
    Gdiplus::RectF bounds;
    if (path->GetBounds(&bounds) != Gdiplus::Ok || bounds.Height <= 0) return;
    Gdiplus::Matrix move;
    move.Translate(0, (layout.Y + layout.Height / 2) - (bounds.Y + bounds.Height / 2));
    path->Transform(&move);
}

// The lines of text as GDI+ breaks it at width, measured one line at a
// time with unhinted widths, as a path lays glyphs out; at most capacity
// lines, the last of them holding all that is left.
std::vector<std::wstring> BreakLines(const std::wstring& text, const Gdiplus::Font& font,
                                     const Gdiplus::StringFormat& format, Gdiplus::REAL width,
                                     Gdiplus::REAL lineHeight, size_t capacity, Gdiplus::Graphics* graphics) {
    Gdiplus::StringFormat oneLine(&format);
    oneLine.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsLineLimit);
    oneLine.SetTrimming(Gdiplus::StringTrimmingNone);
    const Gdiplus::TextRenderingHint hint = graphics->GetTextRenderingHint();
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t taken = text.size() - start;
        if (lines.size() + 1 < capacity) {
            Gdiplus::RectF box;
            INT fitted = 0, filled = 0;
            graphics->MeasureString(text.c_str() + start, static_cast<INT>(taken), &font,
                                    Gdiplus::RectF(0, 0, width, lineHeight * 1.5f), &oneLine, &box, &fitted, &filled);
            // A character wider than the line still takes a line.
            if (fitted > 0 && static_cast<size_t>(fitted) < taken) taken = static_cast<size_t>(fitted);
        }
        std::wstring line = text.substr(start, taken);
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
        lines.push_back(line);
        start += taken;
    }
    graphics->SetTextRenderingHint(hint);
    return lines;
}

// The line as shown in width: cut with "…" when it is wider and the format
// asks for ellipsis trimming (a string path is not trimmed by GDI+ itself,
// Wine's or otherwise). Widths are unhinted, as a path lays glyphs out.
std::wstring TrimmedToWidth(const std::wstring& line, const Gdiplus::Font& font,
                            const Gdiplus::StringFormat& format, Gdiplus::REAL width, Gdiplus::Graphics* graphics) {
    if (format.GetTrimming() != Gdiplus::StringTrimmingEllipsisCharacter || line.empty()) return line;
    Gdiplus::StringFormat measure(&format);
    measure.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    measure.SetTrimming(Gdiplus::StringTrimmingNone);
    const Gdiplus::TextRenderingHint hint = graphics->GetTextRenderingHint();
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const auto widthOf = [&](const std::wstring& text) {
        Gdiplus::RectF box;
        graphics->MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0, 0), &measure,
                                &box);
        return box.Width;
    };
    std::wstring shown = line;
    if (widthOf(line) > width) {
        const size_t kept = EllipsisPrefix(line.size(), [&](size_t count) {
            return widthOf(line.substr(0, count) + L"\u2026") <= width;
        });
        shown = line.substr(0, kept) + L"\u2026";
    }
    graphics->SetTextRenderingHint(hint);
    return shown;
}

// Adds text to path in layout. Some GDI+ builds (Wine's) add only the first
// line of a string that wraps, so a wrapping text is broken into lines
// here and each line that the layout's height holds is added on its own.
void AddTextPath(const std::wstring& text, const Gdiplus::FontFamily* family, int style, Gdiplus::REAL em,
                 const Gdiplus::StringFormat& format, const Gdiplus::RectF& layout, Gdiplus::Graphics* graphics,
                 Gdiplus::GraphicsPath* path) {
    const Gdiplus::REAL lineHeight = em * family->GetLineSpacing(style) / std::max<UINT16>(1, family->GetEmHeight(style));
    std::vector<std::wstring> lines;
    Gdiplus::Font font(family, em, style, Gdiplus::UnitPixel);
    if (!(format.GetFormatFlags() & Gdiplus::StringFormatFlagsNoWrap) && lineHeight > 0) {
        const size_t capacity = PlaceTextLines(text.size(), lineHeight, 0, layout.Height, 0).shown;
        lines = BreakLines(text, font, format, layout.Width, lineHeight, capacity, graphics);
    }
    if (lines.size() < 2) {
        const std::wstring shown = format.GetFormatFlags() & Gdiplus::StringFormatFlagsNoWrap
                                       ? TrimmedToWidth(text, font, format, layout.Width, graphics)
                                       : text;
        path->AddString(shown.c_str(), -1, family, style, em, layout, &format);
        return;
    }
    Gdiplus::StringFormat lineFormat(&format);
    lineFormat.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    lineFormat.SetLineAlignment(Gdiplus::StringAlignmentNear);
    const TextLinesPlacement placement =
        PlaceTextLines(lines.size(), lineHeight, layout.Y, layout.Height, format.GetLineAlignment());
    for (size_t i = 0; i < placement.shown; ++i) {
        const Gdiplus::RectF box(layout.X, static_cast<Gdiplus::REAL>(placement.top + i * lineHeight), layout.Width,
                                 lineHeight);
        // The last line shown holds the rest of the text.
        const std::wstring line =
            i + 1 == placement.shown ? TrimmedToWidth(lines[i], font, format, layout.Width, graphics) : lines[i];
        path->AddString(line.c_str(), -1, family, style, em, box, &lineFormat);
    }
}

}  // namespace

LayeredCanvas::LayeredCanvas(HDC dc, void* bits, int width, int height) : dc_(dc), outer_(currentCanvas) {
    // Bottom-up: the top row is the last one in memory.
    const int stride = 4 * width;
    auto* top = static_cast<BYTE*>(bits) + static_cast<ptrdiff_t>(stride) * (height - 1);
    bitmap_ = std::make_unique<Gdiplus::Bitmap>(width, height, -stride, PixelFormat32bppPARGB, top);
    currentCanvas = this;
}

LayeredCanvas::~LayeredCanvas() { currentCanvas = outer_; }

std::unique_ptr<Gdiplus::Graphics> GraphicsFor(HDC dc) {
    for (LayeredCanvas* canvas = currentCanvas; canvas; canvas = canvas->outer_) {
        if (canvas->dc_ == dc && canvas->bitmap_->GetLastStatus() == Gdiplus::Ok) {
            return std::make_unique<Gdiplus::Graphics>(canvas->bitmap_.get());
        }
    }
    return std::make_unique<Gdiplus::Graphics>(dc);
}

void AddRoundedBoxPath(int diameter, Gdiplus::GraphicsPath* path, int x, int y, int width, int height) {
    const RoundedBoxArcs box = RoundedBoxPath(diameter, x, y, width, height);
    path->Reset();
    for (const CornerArc& arc : box.arcs) {
        path->AddArc(Real(arc.x), Real(arc.y), Real(arc.size), Real(arc.size), Real(arc.startAngle), 90.0f);
    }
    path->CloseFigure();
}

void FillBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int x, int y, int width, int height) {
    const Gdiplus::Color colour(argb);
    Gdiplus::Pen pen(colour, 1.0f);
    Gdiplus::SolidBrush brush(colour);
    Gdiplus::GraphicsPath path;
    if (radius > 0) {
        PixelUnits pixels(graphics);
        AddRoundedBoxPath(2 * radius, &path, x, y, width, height);
        graphics->FillPath(&brush, &path);
        graphics->DrawPath(&pen, &path);
    } else {
        path.AddRectangle(Gdiplus::Rect(x, y, width - 1, height - 1));
        graphics->FillPath(&brush, &path);
        graphics->DrawPath(&pen, &path);
    }
}

void StrokeBox(int radius, Gdiplus::Graphics* graphics, uint32_t argb, int penWidth, int x, int y, int width,
               int height) {
    if (penWidth < 1) return;
    const Gdiplus::Color colour(argb);
    if (radius >= 1) {
        PixelUnits pixels(graphics);
        Gdiplus::Pen pen(colour, 1.0f);
        Gdiplus::GraphicsPath path;
        for (const UiBox& box : RoundedOutlineBoxes(penWidth, {x, y, width, height})) {
            AddRoundedBoxPath(2 * radius, &path, box.x, box.y, box.width, box.height);
            graphics->DrawPath(&pen, &path);
        }
    } else {
        Gdiplus::Pen pen(colour, static_cast<Gdiplus::REAL>(penWidth));
        graphics->DrawRectangle(&pen, x, y, width - 1, height - 1);
    }
}

std::wstring InstalledFontFamily(const std::wstring& family) {
    // Only the answer (a name) is kept; the UI thread is the only caller.
    static std::map<std::wstring, std::wstring> resolved;
    auto found = resolved.find(family);
    if (found == resolved.end()) found = resolved.emplace(family, ResolveFamily(family)).first;
    return found->second;
}

void DrawResourceText(const std::wstring& text, uint32_t argb, const Gdiplus::StringFormat& format,
                      const Gdiplus::RectF& layout, const std::wstring& family, double sizePixels,
                      bool underline, Gdiplus::Graphics* graphics) {
    const std::wstring installed = InstalledFontFamily(family);
    std::unique_ptr<Gdiplus::FontFamily> own;
    const Gdiplus::FontFamily* fontFamily = Gdiplus::FontFamily::GenericSansSerif();
    if (!installed.empty()) {
        own = std::make_unique<Gdiplus::FontFamily>(installed.c_str());
        fontFamily = own.get();
    }
    if (!fontFamily) return;
    const int style = underline ? Gdiplus::FontStyleUnderline : Gdiplus::FontStyleRegular;
    const auto em = static_cast<Gdiplus::REAL>(sizePixels);
    Gdiplus::SolidBrush brush{Gdiplus::Color(argb)};
    if (style == Gdiplus::FontStyleUnderline) {
        Gdiplus::Font font(fontFamily, em, style, Gdiplus::UnitPixel);
        graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        graphics->DrawString(text.c_str(), -1, &font, layout, &format, &brush);
    } else {
        Gdiplus::GraphicsPath path;
        AddTextPath(text, fontFamily, style, em, format, layout, graphics, &path);
        CentreVertically(&path, format, layout);
        graphics->FillPath(&brush, &path);
    }
}
