// The finished page: "恭喜，安装成功" and "立即体验", which starts the
// installed program; any button ends the installer.
#pragma once

#include <string>

#include "pages/page_view.h"

class CFinishedView : public CPageView {
public:
    CFinishedView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_CLOSE = 1, ID_USE_NOW = 2, ID_TITLE = 6 };

    std::wstring applicationPath;  // set by the main window

private:
    void OnClick(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The reinstall page: the product is installed already; "打开" starts it,
// "安装" goes on with the begin page.
class CReminderView : public CPageView {
public:
    CReminderView(HWND host, IResourceMgr* skin);
    enum WidgetId { ID_OPEN = 1, ID_INSTALL = 2, ID_CLOSE = 3, ID_MESSAGE = 7 };

    std::wstring applicationPath;  // set by the main window

private:
    void OnClick(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
