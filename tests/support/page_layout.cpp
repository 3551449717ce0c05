#include "support/page_layout.h"

#include "app/global_settings.h"
#include "ui/skin_resource_manager.h"
#include "ui/ui_scale.h"

namespace testing_support {

PageLayout::HiddenHost::HiddenHost(int designWidth, int designHeight, double scale) {
    static const bool settings = CreateGlobalSettings();
    (void)settings;
    SetUiScale(scale);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PageLayoutHost";
    RegisterClassW(&wc);
    const int width = static_cast<int>(designWidth * scale + 0.5);
    const int height = static_cast<int>(designHeight * scale + 0.5);
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

PageLayout::HiddenHost::~HiddenHost() { DestroyWindow(window); }

IResourceMgr* PageLayout::Skin() {
    static IResourceMgr* skin = CreateResourceManager(nullptr);  // no events wanted
    return skin;
}

PageLayout::PageLayout(const IBaseView& view) {
    for (const auto& widget : view.widgets) {
        rects_.push_back(RECT{widget->rect.left, widget->rect.top, widget->rect.right, widget->rect.bottom});
    }
}

POINT PageLayout::Centre(size_t index) const { return At(index, 0.5, 0.5); }

POINT PageLayout::At(size_t index, double fx, double fy) const {
    const RECT r = rects_.at(index);
    return POINT{r.left + static_cast<LONG>((r.right - r.left) * fx), r.top + static_cast<LONG>((r.bottom - r.top) * fy)};
}

}  // namespace testing_support
