// Where the installer's widgets are: the same page or dialog view built in
// this test program on a hidden window of the installer's client size at
// the same scale, so clicks go to positions computed by the real layout.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "ui/base_view.h"

class IResourceMgr;

namespace testing_support {

class PageLayout {
public:
    // The rectangles of View's widgets, by list index.
    template <typename View, typename... Extra>
    static PageLayout Of(int designWidth, int designHeight, double scale, Extra&&... extra) {
        HiddenHost host(designWidth, designHeight, scale);
        View view(host.window, Skin(), std::forward<Extra>(extra)...);
        return PageLayout(view);
    }

    RECT Rect(size_t index) const { return rects_.at(index); }
    POINT Centre(size_t index) const;
    // A point inside the widget, fractions of its width and height from
    // its top-left corner.
    POINT At(size_t index, double fx, double fy) const;
    size_t size() const { return rects_.size(); }

private:
    struct HiddenHost {
        HiddenHost(int designWidth, int designHeight, double scale);
        ~HiddenHost();
        HWND window = nullptr;
    };
    explicit PageLayout(const IBaseView& view);
    static IResourceMgr* Skin();

    std::vector<RECT> rects_;
};

// The layout of a page (600 x 400) or dialog (400 x 200) view at scale 1.0,
// built once (one design size per view).
template <typename View, typename... Extra>
const PageLayout& LayoutOf(int designWidth, int designHeight, Extra... extra) {
    static const PageLayout layout = PageLayout::Of<View>(designWidth, designHeight, 1.0, extra...);
    return layout;
}

}  // namespace testing_support
