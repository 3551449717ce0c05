// The content of a window: an ordered list of widgets that the view owns,
// paints (into an opaque or a layered window), hit-tests and updates on
// mouse messages. Pages and dialog views derive from IBaseView; widgets
// derive from IBaseResource.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/widget_rules.h"

class IResourceMgr;

// The abstract widget.
class IBaseResource {
public:
    IBaseResource(int kind, int id) : kind(kind), id(id) {}
    virtual ~IBaseResource() = default;
    IBaseResource(const IBaseResource&) = delete;
    IBaseResource& operator=(const IBaseResource&) = delete;

    // Draws into dc; true.
    virtual bool Draw(HDC dc) = 0;
    // Takes the rectangle and recomputes what depends on it.
    virtual bool Place(int left, int top, int right, int bottom) = 0;

    int kind;                    // ResourceKind
    int id;                      // chosen by the page; lookups return the first match
    UiRect rect{0, 0, 50, 20};   // client pixels of the host window
    bool visible = true;         // hidden widgets draw nothing but are still hit
    int state = STATE_NORMAL;    // ResourceState
};

class IBaseView {
public:
    IBaseView(HWND host, IResourceMgr* skin) : host(host), skin(skin) {}
    // Deletes every widget of the list.
    virtual ~IBaseView();
    IBaseView(const IBaseView&) = delete;
    IBaseView& operator=(const IBaseView&) = delete;

    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // WM_PAINT of a dialog: PresentLayered within BeginPaint and EndPaint.
    // Returns 0.
    virtual LRESULT PaintLayered();
    // Draws the list into a premultiplied 32-bit bitmap and hands it to
    // UpdateLayeredWindow: its alpha becomes the window's per-pixel
    // transparency. Also before the window is first shown, so that it
    // never shows without its picture.
    void PresentLayered();
    // WM_PAINT of a page: draws the list into a bitmap copied to the
    // window. Returns DefWindowProcW, which validates the window.
    virtual LRESULT PaintBlit(UINT message, WPARAM wParam, LPARAM lParam);
    // Shows, raises (topmost or not), activates and focuses hwnd. Returns 0.
    virtual LRESULT ShowActive(HWND hwnd, bool topmost);
    // The view's state rule for a target index and a message; by default
    // the standard rule over every button that is not Disabled. True when a
    // state changed.
    virtual bool UpdateStates(int target, unsigned message);

    // Creates a widget, appends it to the list (which owns it) and returns it.
    template <typename Widget, typename... Args>
    Widget* Add(Args&&... args) {
        auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
        Widget* raw = widget.get();
        widgets.push_back(std::move(widget));
        return raw;
    }

    // Index into the list of the widget under the mouse of lParam.
    int HitTest(LPARAM lParam) const;
    IBaseResource* FindResourceById(int id) const;
    // The widget at index, or none.
    IBaseResource* ResourceAt(size_t index) const;
    void Invalidate() const;
    void StartWindowDrag() const;

    // The standard hover step of WM_MOUSEMOVE with the view's "leave"
    // kinds; invalidates when a state changed.
    void HandleHover(LPARAM lParam, std::initializer_list<int> leaveKinds);
    // Presses the widget at index when it is a button that is not
    // Disabled (UpdateStates with WM_LBUTTONDOWN, invalidate on change).
    // False for anything else, which the view drags or ignores.
    bool PressButton(int index);

    HWND host;
    IResourceMgr* skin;
    std::vector<std::unique_ptr<IBaseResource>> widgets;
    HoverTracker hover;

private:
    void DrawAll(HDC dc) const;
};
