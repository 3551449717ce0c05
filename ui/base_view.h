// The content of a window: an ordered list of widgets that the view owns,
// paints (into an opaque or a layered window), hit-tests and updates on
// mouse messages. Pages and dialog views derive from IBaseView; widgets
// derive from IBaseResource.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/keyboard_rules.h"
#include "ui/widget_rules.h"

class IResourceMgr;
class CViewAccessible;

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

    // What assistive technology is told: the text shown (or the name a
    // picture widget is given), the value, whether it is a checked box.
    virtual std::wstring AccessibleName() const { return accessibleName; }
    virtual std::wstring AccessibleValue() const { return {}; }
    virtual bool Checked() const { return false; }
    // The colour a focus ring is drawn in (the current text colour).
    virtual uint32_t FocusRingColor() const { return 0xFF4D4D4D; }

    int kind;                    // ResourceKind
    int id;                      // chosen by the page; lookups return the first match
    UiRect rect{0, 0, 50, 20};   // client pixels of the host window
    bool visible = true;         // hidden widgets draw nothing but are still hit
    int state = STATE_NORMAL;    // ResourceState
    bool link = false;           // a button drawn as a link
    std::wstring accessibleName; // for a widget that shows no text of its own
};

class IBaseView {
public:
    IBaseView(HWND host, IResourceMgr* skin);
    // Disconnects the accessible object, deletes every widget of the list.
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
    // Repaints the window; tells assistive technology which widgets
    // changed their state or value since it was last told.
    void Invalidate();
    void StartWindowDrag() const;

    // Keyboard focus. A widget takes it when it has an action now (visible,
    // not Disabled) or is the edit field.
    virtual bool Focusable(const IBaseResource& widget) const;
    // What a click on the widget does; false when it has no action now.
    virtual bool Activate(int index);
    std::vector<int> FocusOrderNow() const;
    // Moves the focus to a widget (the edit field's control takes the
    // system focus, any other widget leaves it on the window), or to none.
    void SetFocusIndex(int index);
    int focusIndex() const { return focusIndex_; }
    // WM_UPDATEUISTATE: the focus ring follows the window's focus cues.
    LRESULT UpdateUiState(WPARAM wParam, LPARAM lParam);

    // Assistive technology: the widgets it is shown, in list order, and
    // the WM_GETOBJECT answer for OBJID_CLIENT.
    std::vector<int> AccessibleIndices() const;
    // The child id (1 and up) of a widget index; 0 when it is none.
    long ChildIdOf(int index) const;
    LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam);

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
    bool lastInputKeyboard = false;  // the view's last input: a key, or a mouse button

private:
    void DrawAll(HDC dc) const;
    void DrawFocusRing(HDC dc) const;
    void NotifyAccessibleChanges();

    int focusIndex_ = -1;
    FocusCues cues_;
    CViewAccessible* accessible_ = nullptr;  // one reference held while the view lives
    // What assistive technology was last told, by widget index.
    struct Told {
        bool listed = false;
        long state = 0;
        std::wstring value;
    };
    std::vector<Told> told_;
};
