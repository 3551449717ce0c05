// The four modal dialogs: cancel confirmation, error with retry, manual
// download and manual install. Each is a 400 x 200 layered window owned by
// the main window, with a view built on the small-window layout; a page
// runs it with RunModalDialog.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pages/page_view.h"
#include "ui/base_window.h"

class IResourceMgr;

// The design size of every dialog window.
constexpr int kDialogWidth = 400, kDialogHeight = 200;

// What the four dialog views share: layered painting, hover and press on
// their buttons, no dragging, and a click action per button id.
class CDialogView : public CPageView {
public:
    CDialogView(HWND host, IResourceMgr* skin);

    // The ids every dialog gives its two buttons and its message.
    enum CommonId { ID_FIRST_BUTTON = 1, ID_SECOND_BUTTON = 2, ID_MESSAGE_TEXT = 7 };

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A press beside the buttons only releases the capture: no dragging.
    void OnPress(int index, const IBaseResource* widget) override;
    // Hides the dialog, then lets the opener's loop see the result, destroy
    // the window and end (PostQuitMessage), in that order.
    void CloseAndEndLoop();
};

class WarnView : public CDialogView {
public:
    WarnView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_CONFIRM = ID_FIRST_BUTTON, ID_CANCEL = ID_SECOND_BUTTON, ID_CLOSE = 3, ID_MESSAGE = ID_MESSAGE_TEXT };
    int context = 1;  // 1 opened from the begin page, 2 from the custom page

private:
    void OnClick(int id) override;
};

class ErrorView : public CDialogView {
public:
    ErrorView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_RETRY_NOW = ID_FIRST_BUTTON, ID_RETRY_LATER = ID_SECOND_BUTTON, ID_MESSAGE = ID_MESSAGE_TEXT };
    int context = 1;  // 1 download failure, 2 setup failure

private:
    void OnClick(int id) override;
};

class DownloadReminderView : public CDialogView {
public:
    DownloadReminderView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_CONFIRM = ID_FIRST_BUTTON, ID_CANCEL = ID_SECOND_BUTTON, ID_MESSAGE = ID_MESSAGE_TEXT };
    std::string downloadAddress;

private:
    void OnClick(int id) override;
};

class InstallReminderView : public CDialogView {
public:
    InstallReminderView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_CONFIRM = ID_FIRST_BUTTON, ID_CANCEL = ID_SECOND_BUTTON, ID_MESSAGE = ID_MESSAGE_TEXT };
    std::wstring setupPath;

private:
    void OnClick(int id) override;
};

// A dialog window owning its view.
template <typename View>
class DialogWindow : public IBaseWindow {
public:
    // Layered from the start, with its first picture before it is shown.
    DialogWindow(HWND owner, IResourceMgr* skin, const wchar_t* className)
        : IBaseWindow(kDialogWidth, kDialogHeight, owner, className, true), view(std::make_unique<View>(hwnd, skin)) {
        view->PresentLayered();
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) return 0;
        return view ? view->HandleMessage(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::unique_ptr<View> view;
};

using WarnWindow = DialogWindow<WarnView>;
using ErrorWindow = DialogWindow<ErrorView>;
using DownloadReminderWindow = DialogWindow<DownloadReminderView>;
using InstallReminderWindow = DialogWindow<InstallReminderView>;
