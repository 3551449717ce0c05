// A top-level borderless popup window: class registration, creation scaled
// and centred on the work area, resizing, and one window procedure that
// forwards every message to the object attached as "WndClassPtr".
#pragma once

#include <windows.h>

#include <initializer_list>

#include "ui/geometry.h"

class IBaseWindow {
public:
    // Creates the window; throws "create window error" when it cannot.
    IBaseWindow(unsigned designWidth, unsigned designHeight, HWND owner, const wchar_t* className);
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

bool CreateBaseWindow(const wchar_t* className, IBaseWindow* window, HWND owner);
// The window's size for its design size on the current work area (read into
// window->workArea); the design size and scale 1.0 when there is none.
WindowSize ComputeWindowSize(IBaseWindow* window);
// New design size: resized and centred again; uiScale follows. False when
// the window does not exist or a move failed.
bool ResizeWindow(IBaseWindow* window, unsigned designWidth, unsigned designHeight);

// Runs dialog modally over host: centres it over host inside the work area,
// shows it and dispatches only its messages until WM_QUIT. Messages posted
// to other windows meanwhile are dropped; their paint requests are served so
// that the host stays drawn. The host's messages listed in kept are posted
// to it again once the loop has ended. True when resultMessage reached the
// dialog.
bool RunModalDialog(HWND host, IBaseWindow& dialog, UINT resultMessage, std::initializer_list<UINT> kept = {});
