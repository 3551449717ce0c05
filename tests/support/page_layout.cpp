/*
 * Builds the window a view is laid out on, then copies each widget's id and rectangle out of the
 * view. Rect searches that copy, so a PageLayout stays usable after its view and window are
 * destroyed.
 */
#include "support/page_layout.h"

#include <stdexcept>
#include <string>

#include "app/global_settings.h"
#include "ui/skin_resource_manager.h"
#include "ui/ui_scale.h"

namespace testing_support {

PageLayout::HiddenHost::HiddenHost(DesignSize design, double scale) {
    static const bool settings = CreateGlobalSettings();
    (void)settings;
    SetUiScale(scale);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PageLayoutHost";
    // Fails from the second host on, when the class exists already; the first registration then
    // serves.
    RegisterClassW(&wc);
    // Adding 0.5 rounds to the nearest pixel: 375 at scale 1.5 is 562.5 and becomes 563.
    const int width = static_cast<int>(design.width * scale + 0.5);
    const int height = static_cast<int>(design.height * scale + 0.5);
    // A plain popup has no frame, so its client area has the full size given; without WS_VISIBLE
    // it stays hidden.
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

PageLayout::HiddenHost::~HiddenHost() { DestroyWindow(window); }

IResourceMgr* PageLayout::Skin() {
    static IResourceMgr* skin = CreateResourceManager(nullptr);  // no events wanted
    return skin;
}

PageLayout::PageLayout(const IBaseView& view, const char* viewName) : viewName_(viewName) {
    for (const auto& widget : view.widgets) {
        const UiRect& r = widget->rect;
        widgets_.push_back(Widget{widget->id, RECT{r.left, r.top, r.right, r.bottom}});
    }
}

RECT PageLayout::Rect(int id) const {
    const Widget* found = nullptr;
    for (const Widget& widget : widgets_) {
        if (widget.id != id) continue;
        // An id the view shares among several widgets names none of them.
        if (found) throw std::logic_error(std::string(viewName_) + ": more than one widget has id " + std::to_string(id));
        found = &widget;
    }
    if (!found) throw std::logic_error(std::string(viewName_) + ": no widget has id " + std::to_string(id));
    return found->rect;
}

}  // namespace testing_support
