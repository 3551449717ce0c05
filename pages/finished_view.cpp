#include "pages/finished_view.h"

#include "pages/page_builder.h"
#include "pages/page_messages.h"
#include "pages/page_reports.h"
#include "pages/page_rules.h"
#include "platform/shell_open.h"
#include "telemetry/logger_server.h"

namespace {

enum LayoutId { ID_LAYOUT = 5, ID_SPACER = 10, ID_TEXT = 4 };

// Ends the installer: the page leaves with the window.
void Leave(HWND host) {
    ShowWindow(host, SW_HIDE);
    PostQuitMessage(0);
}

// Starts the installed product for the person who asked for it, with that
// person's rights (never the installer's elevated ones): shown, as any
// program started from the shell (hidden it would run unseen). The
// installer ends either way: a product that does not start has nothing
// left for this window to offer.
void StartProduct(const std::wstring& program) { OpenAsUser(program, SW_SHOWNORMAL); }

}  // namespace

CFinishedView::CFinishedView(HWND host, IResourceMgr* skin) : CPageView(host, skin) {
    leaveKinds = kLeavePlain;
    defaultId = ID_USE_NOW;
    escapeId = ID_CLOSE;
    PageBuilder page(*this);
    auto [root, logo] = page.LogoPageTop({ID_LAYOUT, ID_SPACER, ID_CLOSE, 3, ID_TITLE}, L"恭喜，安装成功");
    page.Spacer(root, 2, ID_SPACER);
    page.Text(logo, 4, ID_TEXT, L"", [](ResourceStyle& s) {
        s.textColor = 0xFF666666;
        s.fontSize = 16;
        s.hAlign = 1;
    });
    page.Spacer(root, 6, ID_SPACER);
    page.MainButtonRow(root, 24, ID_LAYOUT, ID_SPACER, ID_USE_NOW, L"立即体验");
    page.PlaceRoot();
}

void CFinishedView::OnClick(int id) {
    ILoggerServer* logger = GetLoggerServer();
    if (id == ID_CLOSE) {
        ReportCloseStartPage(logger);
        logger->WriteActionRecord(view_code::kFinished, "0001", "");
    } else if (id == ID_USE_NOW) {
        ReportImmediateUse(logger);
        logger->WriteActionRecord(view_code::kFinished, "0002", "");
        StartProduct(applicationPath);
    } else {
        return;
    }
    Leave(host);
}

LRESULT CFinishedView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) PostQuitMessage(0);
    return CPageView::OnMessage(message, wParam, lParam);
}

CReminderView::CReminderView(HWND host, IResourceMgr* skin) : CPageView(host, skin) {
    leaveKinds = kLeaveWithCheckbox;
    // The topmost state is kept on a press here.
    dropTopmostOnPress = false;
    defaultId = ID_INSTALL;
    escapeId = ID_CLOSE;
    SmallWindowContent content{};
    content.layoutId = 6;
    content.spacerId = 10;
    content.textId = 5;
    content.messageId = ID_MESSAGE;
    content.iconId = 4;
    content.closeId = ID_CLOSE;
    content.firstButtonId = ID_OPEN;
    content.secondButtonId = ID_INSTALL;
    content.cornerRadius = 0;
    content.icon = L"inquire_icon.png";
    content.heading = L"您已安装最新版本";
    content.message = L"点击“打开”运行软件，或点击“安装”重新安装软件。";
    content.firstButton = L"打开";
    content.secondButton = L"安装";
    content.secondHoverColor = 0xFF009D53;
    BuildSmallWindow(*this, content);
    ReportPageView(L"覆盖安装");
}

void CReminderView::OnClick(int id) {
    const wchar_t* eventName = id == ID_OPEN ? L"打开软件" : id == ID_INSTALL ? L"直接安装" : id == ID_CLOSE ? L"关闭" : nullptr;
    if (!eventName) return;
    ReportReinstallChoice(GetLoggerServer(), eventName);
    if (id == ID_OPEN) {
        StartProduct(applicationPath);
        Leave(host);
    } else if (id == ID_INSTALL) {
        PostMessageW(host, MSG_SHOW_PAGE, PAGE_BEGIN, 0);
        Invalidate();
    } else {
        Leave(host);
    }
}

LRESULT CReminderView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Closing the window (Alt+F4) is its close button: left to the default
    // it would destroy the main window and leave the installer running
    // without one.
    if (message == WM_CLOSE) {
        OnClick(ID_CLOSE);
        return 0;
    }
    return CPageView::OnMessage(message, wParam, lParam);
}
