// What the page and dialog views do alike: the standard mouse steps (hover,
// press or drag, click on release), the click dispatch by widget id and the
// activation by a second start. Each view states its own rules through the
// fields and hooks below and handles its other messages itself.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "ui/base_view.h"

// The "leave" kinds of the views: images, texts and spacers, with the
// check box on the begin, custom and reinstall pages, with the progress bar
// on the progress page.
extern const std::initializer_list<int> kLeaveWithCheckbox;
extern const std::initializer_list<int> kLeavePlain;
extern const std::initializer_list<int> kLeaveWithProgressBar;

class CPageView : public IBaseView {
public:
    using IBaseView::IBaseView;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Focusable and clickable now.
    bool Focusable(const IBaseResource& widget) const override;
    // What the release of a click over the widget does (MSG_WIDGET_CLICK).
    bool Activate(int index) override;

protected:
    // The click action of the widget with this id.
    virtual void OnClick(int id) = 0;
    // Messages the steps above do not take; DefWindowProcW by default.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_LBUTTONDOWN at a widget (maybe none): presses an enabled button,
    // leaves a check box as it is, otherwise drags the window.
    virtual void OnPress(int index, const IBaseResource* widget);
    // Whether the release over this widget posts MSG_WIDGET_CLICK: buttons.
    virtual bool Clickable(const IBaseResource& widget) const;

    // Tab, Shift+Tab, Enter, Space and Esc (WM_KEYDOWN).
    void HandleKey(unsigned key);
    // WM_SETCURSOR: the hand over a widget with an action.
    LRESULT SetCursorFor(WPARAM wParam, LPARAM lParam);

    // Sends "vInstallPage" with is_reinstall and the page's name.
    static void ReportPageView(const wchar_t* windowsName);

    // The "leave" kinds of the hover step; one of the lists below (their
    // arrays live as long as the program).
    std::initializer_list<int> leaveKinds;
    bool layered = false;               // dialogs paint per-pixel transparent
    bool dropTopmostOnPress = true;     // a press first drops the topmost state
    bool updateAfterClick = false;      // the click is followed by UpdateStates
    int defaultId = 0;                  // Enter without a focused widget: the main button
    int escapeId = 0;                   // Esc: the close button, a dialog's second button
};
