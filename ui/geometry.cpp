#include "ui/geometry.h"

#include <algorithm>

int RoundHalfUp(double value) { return static_cast<int>(value + 0.5); }

WindowSize ComputeWindowSize(const UiRect& workArea, unsigned designWidth, unsigned designHeight,
                             double displayFactor) {
    WindowSize size;
    if (designWidth == 0 || designHeight == 0) {
        size.width = designWidth;
        size.height = designHeight;
        return size;
    }
    const double aspect = static_cast<double>(designWidth) / designHeight;
    if (workArea.Width() > workArea.Height()) {
        size.height = std::max(designHeight * displayFactor, static_cast<double>(designHeight));
        size.width = aspect * size.height;
        size.scale = size.height / designHeight;
    } else {
        size.width = std::max(designWidth * displayFactor, static_cast<double>(designWidth));
        size.height = size.width / aspect;
        size.scale = size.width / designWidth;
    }
    return size;
}

int WindowPixels(double extent) { return RoundHalfUp(extent); }

UiPoint CentredWindowPosition(const UiRect& workArea, const WindowSize& size) {
    // The middle of the work area itself, wherever the taskbar leaves it.
    const int middleX = workArea.left + workArea.Width() / 2;
    const int middleY = workArea.top + workArea.Height() / 2;
    return {middleX - RoundHalfUp(size.width * 0.5), middleY - RoundHalfUp(size.height * 0.5)};
}

UiPoint DialogPosition(const UiRect& host, int dialogWidth, int dialogHeight, const UiRect& workArea) {
    UiPoint p{host.left + (host.Width() - dialogWidth) / 2, host.top + (host.Height() - dialogHeight) / 2};
    if (p.x < workArea.left) p.x = workArea.left;
    if (p.x + dialogWidth > workArea.right) p.x = workArea.right - dialogWidth;
    if (p.y + dialogHeight > workArea.bottom) p.y = workArea.bottom - dialogHeight;
    // Last, so the dialog's top (where it is dragged) always shows.
    if (p.y < workArea.top) p.y = workArea.top;
    return p;
}

namespace {

// Size of a picture scaled to fit W x H whole.
struct Scaled {
    double width;
    double height;
};

bool CanScale(unsigned w, unsigned h, const UiRect& r) {
    return w > 0 && h > 0 && r.Width() > 0 && r.Height() > 0;
}

Scaled ScaleToFit(unsigned w, unsigned h, const UiRect& r) {
    const double W = r.Width();
    const double H = r.Height();
    const double factor = W / H > static_cast<double>(w) / h ? H / h : W / w;
    return {w * factor, h * factor};
}

}  // namespace

UiRect CoverImage(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r) {
    if (!CanScale(pictureWidth, pictureHeight, r)) return r;
    const double factor = std::max(static_cast<double>(r.Width()) / pictureWidth,
                                   static_cast<double>(r.Height()) / pictureHeight);
    const double dx = (pictureWidth * factor - r.Width()) / 2;
    const double dy = (pictureHeight * factor - r.Height()) / 2;
    return {RoundHalfUp(r.left - dx), RoundHalfUp(r.top - dy), RoundHalfUp(r.right + dx), RoundHalfUp(r.bottom + dy)};
}

UiRect FitImage(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r) {
    if (!CanScale(pictureWidth, pictureHeight, r)) return r;
    const Scaled s = ScaleToFit(pictureWidth, pictureHeight, r);
    const double dx = (r.Width() - s.width) / 2;
    const double dy = (r.Height() - s.height) / 2;
    return {RoundHalfUp(r.left + dx), RoundHalfUp(r.top + dy), RoundHalfUp(r.right - dx),
            RoundHalfUp(r.bottom - dy)};
}

UiRect IconRect(unsigned pictureWidth, unsigned pictureHeight, const UiRect& r, int iconSide) {
    if (!CanScale(pictureWidth, pictureHeight, r)) return r;
    const Scaled s = ScaleToFit(pictureWidth, pictureHeight, r);
    const double W = r.Width();
    const double dy = (r.Height() - s.height) / 2;
    UiRect icon{r.left, RoundHalfUp(r.top + dy), r.right, RoundHalfUp(r.bottom - dy)};
    if (iconSide == 1) {
        icon.left = RoundHalfUp(W - s.width + r.left);
    } else {
        icon.right = RoundHalfUp(r.right - (W - s.width));
    }
    return icon;
}

UiRect ProgressBarRect(const UiRect& r, unsigned percent) {
    UiRect bar = r;
    bar.right = r.left + static_cast<int>(static_cast<double>(r.Width()) * percent / 100.0);
    return bar;
}

UiRect BasePlacement(const UiRect& r, int outsetX, int outsetY, double aspect, double scale) {
    const int ox = static_cast<int>(outsetX * scale);
    const int oy = static_cast<int>(outsetY * scale);
    UiRect placed{r.left - ox, r.top - oy, r.right + ox, r.bottom + oy};
    if (aspect > 1e-8 || aspect < -1e-8) {
        const double W = placed.Width();
        const double H = placed.Height();
        if (W > aspect * H) {
            const double cut = (W - aspect * H) / 2;
            placed.left = RoundHalfUp(placed.left + cut);
            placed.right = RoundHalfUp(placed.right - cut);
        } else {
            const double cut = (H - W / aspect) / 2;
            placed.top = RoundHalfUp(placed.top + cut);
            placed.bottom = RoundHalfUp(placed.bottom - cut);
        }
    }
    return placed;
}

RoundedBoxArcs RoundedBoxPath(int diameter, int x, int y, int width, int height) {
    const int d = std::min({diameter, width, height});
    // For a diameter of exactly 20 the three later arcs are one pixel
    // larger and start one pixel earlier: the outline this look was drawn
    // with.
    const int k = d == 20 ? -1 : 0;
    const int e = d == 20 ? 21 : d;
    const int x2 = x + width + k - d - 1;
    const int y2 = y + height + k - d - 1;
    return {{{x, y, d, 180}, {x2, y, e, 270}, {x2, y2, e, 0}, {x, y2, e, 90}}};
}

std::vector<UiBox> RoundedOutlineBoxes(int penWidth, const UiBox& box) {
    std::vector<UiBox> boxes;
    if (penWidth < 1) return boxes;
    UiBox b = box;
    boxes.push_back(b);
    for (int i = 1; i < penWidth; ++i) {
        b.x += 1;
        b.width -= 2;
        boxes.push_back(b);
        b.y += 1;
        b.height -= 2;
        boxes.push_back(b);
    }
    return boxes;
}

TextLinesPlacement PlaceTextLines(size_t lineCount, double lineHeight, double boxTop, double boxHeight, int vAlign) {
    TextLinesPlacement placement;
    placement.top = boxTop;
    if (lineCount == 0 || lineHeight <= 0) return placement;
    // A box a rounding error short of n lines holds n lines.
    const double fitting = boxHeight / lineHeight + 1e-6;
    placement.shown = fitting < 1 ? 1 : std::min(lineCount, static_cast<size_t>(fitting));
    const double spare = boxHeight - static_cast<double>(placement.shown) * lineHeight;
    if (vAlign == 1) placement.top += spare / 2;
    if (vAlign == 2) placement.top += spare;
    return placement;
}

bool PlaceWeighted(int direction, const UiRect& r, const LayoutMargins& margins, unsigned spacing,
                   const std::vector<unsigned>& weights, double scale, std::vector<UiRect>* children) {
    if (direction != LAYOUT_VERTICAL && direction != LAYOUT_HORIZONTAL) return false;
    if (weights.empty()) return false;
    double total = 0;
    for (unsigned w : weights) total += w;
    if (total == 0) return false;

    const double mL = margins.left * scale, mT = margins.top * scale;
    const double mR = margins.right * scale, mB = margins.bottom * scale;
    const double g = spacing * scale;
    const double n = static_cast<double>(weights.size());
    const bool vertical = direction == LAYOUT_VERTICAL;
    // Along the axis the children share the extent; across it each gets
    // the full inner extent.
    const double along = vertical ? r.Height() : r.Width();
    const double across = vertical ? r.Width() : r.Height();
    const double alongMargins = vertical ? mT + mB : mL + mR;
    const double acrossMargins = vertical ? mL + mR : mT + mB;
    if (along < n + alongMargins + (n - 1) * g || across < acrossMargins) return false;

    const double unit = (along - alongMargins - (n - 1) * g) / total;
    double cursor = vertical ? r.top + mT : r.left + mL;
    children->clear();
    for (unsigned w : weights) {
        const int start = RoundHalfUp(cursor);
        const int end = RoundHalfUp(cursor + w * unit);
        if (vertical) {
            children->push_back({RoundHalfUp(r.left + mL), start, RoundHalfUp(r.right - mR), end});
        } else {
            children->push_back({start, RoundHalfUp(r.top + mT), end, RoundHalfUp(r.bottom - mB)});
        }
        cursor += w * unit + g;
    }
    return true;
}

size_t EllipsisPrefix(size_t length, const std::function<bool(size_t)>& fitsWithEllipsis) {
    size_t low = 0, high = length;  // low fits (or is 0); high does not
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (fitsWithEllipsis(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low > 0 || (length > 0 && fitsWithEllipsis(0)) ? low : 0;
}
