// The finished page: "恭喜，安装成功" and "立即体验", which starts the
// installed program; any button ends the installer.
#pragma once

#include <string>

#include "ui/base_view.h"

class CFinishedView : public IBaseView {
public:
    CFinishedView(HWND host, IResourceMgr* skin);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    enum WidgetId { ID_CLOSE = 1, ID_USE_NOW = 2 };

    std::wstring applicationPath;  // set by the main window

private:
    void OnClick(int id);
};

// The reinstall page: the product is installed already; "打开" starts it,
// "安装" goes on with the begin page.
class CReminderView : public IBaseView {
public:
    CReminderView(HWND host, IResourceMgr* skin);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    enum WidgetId { ID_OPEN = 1, ID_INSTALL = 2, ID_CLOSE = 3 };

    std::wstring applicationPath;  // set by the main window

private:
    void OnClick(int id);
};

// The mouse handling both share: hover with their "leave" kinds, press on
// buttons (dropping topmost first when asked), drag elsewhere, and a click
// posted for buttons. False for any other message.
bool HandleEndPageMouse(IBaseView& view, UINT message, WPARAM wParam, LPARAM lParam, bool dropTopmost,
                        std::initializer_list<int> leaveKinds, LRESULT* result);
