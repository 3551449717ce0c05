// Where the installer's widgets are: the same page or dialog view built in
// this test program on a hidden window of the installer's client size at
// the same scale, so clicks go to positions computed by the real layout.
// A widget is found by the id its view names (CBeginView::ID_INSTALL), so
// a change of a page's layout moves the click with it.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "pages/page_messages.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "pages/page_rules.h"
#include "pages/progress_view.h"
#include "ui/base_view.h"

class IResourceMgr;

namespace testing_support {

// The page map: the view that names the ids of an id type, and the design
// size of its window (a page's from the main window's rule, the dialogs'
// own).
template <typename Id>
struct ViewNaming;

template <typename ViewType, int Page>
struct OnPage {
    using View = ViewType;
    static DesignSize Size() { return PageDesignSize(Page); }
};

template <typename ViewType>
struct InDialog {
    using View = ViewType;
    static DesignSize Size() { return DesignSize{kDialogWidth, kDialogHeight}; }
};

template <> struct ViewNaming<CBeginView::WidgetId> : OnPage<CBeginView, PAGE_BEGIN> {};
template <> struct ViewNaming<CCustomeView::WidgetId> : OnPage<CCustomeView, PAGE_CUSTOM> {};
template <> struct ViewNaming<CProgressView::WidgetId> : OnPage<CProgressView, PAGE_PROGRESS> {};
template <> struct ViewNaming<CFinishedView::WidgetId> : OnPage<CFinishedView, PAGE_FINISHED> {};
template <> struct ViewNaming<CReminderView::WidgetId> : OnPage<CReminderView, PAGE_REINSTALL> {};
template <> struct ViewNaming<WarnView::WidgetId> : InDialog<WarnView> {};
template <> struct ViewNaming<ErrorView::WidgetId> : InDialog<ErrorView> {};
template <> struct ViewNaming<DownloadReminderView::WidgetId> : InDialog<DownloadReminderView> {};
template <> struct ViewNaming<InstallReminderView::WidgetId> : InDialog<InstallReminderView> {};

class PageLayout {
public:
    // The client rectangle of the one widget with this id on the view that
    // names it, at a scale. Throws when no widget or more than one has it.
    template <typename Id>
    static RECT RectOf(Id id, double scale = 1.0) {
        return Of<Id>(scale).Rect(static_cast<int>(id));
    }
    template <typename Id>
    static POINT CentreOf(Id id, double scale = 1.0) {
        return PointOf(id, 0.5, 0.5, scale);
    }
    // A point fx and fy fractions of the widget's width and height from its
    // top-left corner (outside it for fractions below 0 or above 1).
    template <typename Id>
    static POINT PointOf(Id id, double fx, double fy, double scale = 1.0) {
        const RECT r = RectOf(id, scale);
        return POINT{r.left + static_cast<LONG>((r.right - r.left) * fx),
                     r.top + static_cast<LONG>((r.bottom - r.top) * fy)};
    }

private:
    struct HiddenHost {
        HiddenHost(DesignSize design, double scale);
        ~HiddenHost();
        HWND window = nullptr;
    };
    struct Widget {
        int id;
        RECT rect;
    };

    // The layout of the view naming Id at a scale, built once per scale.
    template <typename Id>
    static const PageLayout& Of(double scale) {
        static_assert(std::is_enum_v<Id>, "widgets are found by the ids their view names");
        using Page = ViewNaming<Id>;
        static std::map<double, PageLayout> built;
        auto found = built.find(scale);
        if (found == built.end()) found = built.emplace(scale, Build<typename Page::View>(Page::Size(), scale)).first;
        return found->second;
    }

    template <typename View>
    static PageLayout Build(DesignSize design, double scale) {
        HiddenHost host(design, scale);
        // The progress page is built without its install runner.
        if constexpr (std::is_constructible_v<View, HWND, IResourceMgr*>) {
            View view(host.window, Skin());
            return PageLayout(view, typeid(View).name());
        } else {
            View view(host.window, Skin(), std::unique_ptr<IProgressRunner>());
            return PageLayout(view, typeid(View).name());
        }
    }

    PageLayout(const IBaseView& view, const char* viewName);
    static IResourceMgr* Skin();
    RECT Rect(int id) const;

    const char* viewName_;
    std::vector<Widget> widgets_;
};

}  // namespace testing_support
