// A top-level borderless popup window: class registration, creation scaled
// and centred on the work area, resizing, and one window procedure that
// forwards every message to the object attached as "WndClassPtr".
#pragma once

#include <windows.h>

#include <initializer_list>

#include "ui/geometry.h"

class IBaseWindow {
public:
    // Creates the window, hidden; throws "create window error" when it
    // cannot. A layered window is one from the start, so that it never
    // shows a frame of the class background before its first picture.
    IBaseWindow(unsigned designWidth, unsigned designHeight, HWND owner, const wchar_t* className,
                bool layered = false);
    // Detaches the object, then destroys the window if it still exists.
    virtual ~IBaseWindow();
    IBaseWindow(const IBaseWindow&) = delete;
    IBaseWindow& operator=(const IBaseWindow&) = delete;

    // Every message of the window arrives here.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND hwnd = nullptr;
    UiRect workArea;        // refreshed each time the size is computed
    unsigned designWidth;   // the size at scale 1.0
    unsigned designHeight;
};

bool CreateBaseWindow(const wchar_t* className, IBaseWindow* window, HWND owner, bool layered = false);
// The window's size for its design size on the current work area (read into
// window->workArea); the design size and scale 1.0 when there is none.
WindowSize ComputeWindowSize(IBaseWindow* window);
// The same for a window of that design size, with the work area it is
// placed in when asked for.
WindowSize ComputeWindowSize(unsigned designWidth, unsigned designHeight, UiRect* workArea = nullptr);
// The client rectangle a base window of that design size gets (a popup
// without a frame: all of it), before there is one.
UiRect BaseWindowClientRect(unsigned designWidth, unsigned designHeight);
// New design size: resized and centred again; uiScale follows. False when
// the window does not exist or a move failed.
bool ResizeWindow(IBaseWindow* window, unsigned designWidth, unsigned designHeight);

// Runs dialog modally over host: centres it over host inside the work area,
// shows it once its first picture is there, and runs the loop until WM_QUIT
// (the dialog ends it with PostQuitMessage). The dialog's messages and
// those of the thread's other windows are dispatched; what is posted to the
// host and its children meanwhile (their input above all) is dropped, but
// their paint requests are served so that the host stays drawn, and the
// host's messages listed in kept are posted to it again once the loop has
// ended. True when resultMessage reached the dialog.
bool RunModalDialog(HWND host, IBaseWindow& dialog, UINT resultMessage, std::initializer_list<UINT> kept = {});
