// The toolkit's arithmetic: window and dialog placement, widget rectangles,
// the rounded-box outline and the weighted layout. No Win32 here (also
// built natively and run under the sanitizers).
//
// Rounding is always "add 0.5, truncate toward zero" (RoundHalfUp).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

struct UiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const UiRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct UiPoint {
    int x = 0;
    int y = 0;
    bool operator==(const UiPoint& o) const { return x == o.x && y == o.y; }
};

int RoundHalfUp(double value);

// A window's size from its design size: it grows with the display factor
// along the work area's longer side and never shrinks below the design size.
struct WindowSize {
    double width = 0;
    double height = 0;
    double scale = 1.0;
};
WindowSize ComputeWindowSize(const UiRect& workArea, unsigned designWidth, unsigned designHeight,
                             double displayFactor);
// Pixel size of a computed window size.
int WindowPixels(double extent);
// Top-left corner that centres a window of that size on the work area.
UiPoint CentredWindowPosition(const UiRect& workArea, const WindowSize& size);
// A dialog centred over its host window, then kept inside the work area.
UiPoint DialogPosition(const UiRect& host, int dialogWidth, int dialogHeight, const UiRect& workArea);

// Where a picture of pictureWidth x pictureHeight pixels is drawn in r:
// whole, as large as fits, centred. r itself for an empty r or picture.
UiRect FitImage(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r);
// The picture scaled to cover r with its own proportions and centred: it
// reaches past two edges of r (cut there when drawn); r itself for a
// picture or rectangle without pixels.
UiRect CoverImage(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r);
// The state picture of a button or check box, scaled as FitImage does, at
// the left end of r (iconSide 0) or the right end (iconSide 1).
UiRect IconRect(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r, int iconSide);
// The filled part of a progress bar; percent is not capped.
UiRect ProgressBarRect(const UiRect& r, unsigned percent);
// The base placement of every widget: grown by the scaled outsets, then
// shrunk to the aspect ratio (width / height) when it is not 0.
UiRect BasePlacement(const UiRect& r, int outsetX, int outsetY, double aspect, double scale);

// The four corner arcs of a rounded box, each a square (x, y, size) swept
// 90 degrees from startAngle, in path order: top-left, top-right,
// bottom-right, bottom-left.
struct CornerArc {
    int x = 0;
    int y = 0;
    int size = 0;
    int startAngle = 0;
    bool operator==(const CornerArc& o) const {
        return x == o.x && y == o.y && size == o.size && startAngle == o.startAngle;
    }
};
struct RoundedBoxArcs {
    CornerArc arcs[4];
};
RoundedBoxArcs RoundedBoxPath(int diameter, int x, int y, int width, int height);
// A box as x, y, width, height.
struct UiBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const UiBox& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
// The 1-pixel rounded outlines that make a rounded border of penWidth,
// stepping inwards; none below 1.
std::vector<UiBox> RoundedOutlineBoxes(int penWidth, const UiBox& box);

// The lines of a wrapped text in its layout box: how many of lineCount
// lines of lineHeight the box's height holds (never fewer than one, so a
// text in a box too low still shows its first line) and the top of the
// first shown line for the vertical alignment (0 near, 1 centre, 2 far;
// any other value as near).
struct TextLinesPlacement {
    size_t shown = 0;
    double top = 0;
    bool operator==(const TextLinesPlacement& o) const { return shown == o.shown && top == o.top; }
};
TextLinesPlacement PlaceTextLines(size_t lineCount, double lineHeight, double boxTop, double boxHeight, int vAlign);

// Ellipsis trimming of a text too wide for its line: the longest prefix
// (in characters, fewer than length) that fits with the ellipsis after
// it, as fitsWithEllipsis(count) says; 0 when not even one character does.
// The widths grow with the count, so the answer is searched by halving.
size_t EllipsisPrefix(size_t length, const std::function<bool(size_t)>& fitsWithEllipsis);

// Weighted layout along one axis.
enum LayoutDirection { LAYOUT_VERTICAL = 1, LAYOUT_HORIZONTAL = 2 };
struct LayoutMargins {
    unsigned left = 0;
    unsigned top = 0;
    unsigned right = 0;
    unsigned bottom = 0;
};
// The children's rectangles within r, or false (nothing placed) for an
// unknown direction, no children, weights summing to 0, or less than one
// pixel per child.
bool PlaceWeighted(int direction, const UiRect& r, const LayoutMargins& margins, unsigned spacing,
                   const std::vector<unsigned>& weights, double scale, std::vector<UiRect>* children);
