// The installer's one top-level window: borderless, 600 x 400, centred.
// It is the host the pages draw into; until they exist it shows the
// product name, can be dragged, and closes on Escape.
#pragma once

#include <windows.h>

class MainWindow {
public:
    // Throws "Create MainWindow error" when the window cannot be made.
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow();

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void BringToFront();

    HWND window_ = nullptr;
};
