#include "pages/dialogs.h"

#include "pages/page_builder.h"
#include "pages/page_messages.h"
#include "pages/page_rules.h"
#include "platform/shell_open.h"
#include "telemetry/logger_server.h"

namespace {

constexpr uint32_t kDialogSecondHover = 0xFF05CB6E;
constexpr wchar_t kNetworkHeading[] = L"网络异常";

SmallWindowContent DialogContent(const wchar_t* icon, const std::wstring& heading, const std::wstring& message,
                                 const std::wstring& first, const std::wstring& second) {
    SmallWindowContent content{};
    content.layoutId = content.spacerId = 5;
    content.textId = 4;
    content.messageId = CDialogView::ID_MESSAGE_TEXT;
    content.iconId = 3;
    content.closeId = 0;
    content.firstButtonId = CDialogView::ID_FIRST_BUTTON;
    content.secondButtonId = CDialogView::ID_SECOND_BUTTON;
    content.cornerRadius = 4;
    content.icon = icon;
    content.heading = heading;
    content.message = message;
    content.firstButton = first;
    content.secondButton = second;
    content.secondHoverColor = kDialogSecondHover;
    return content;
}

void Record(const char* view, const char* action) { GetLoggerServer()->WriteActionRecord(view, action, ""); }

}  // namespace

CDialogView::CDialogView(HWND host, IResourceMgr* skin) : CPageView(host, skin) {
    leaveKinds = kLeavePlain;
    layered = true;
    dropTopmostOnPress = false;
    // Enter answers as the first button, Esc as the second (or Alt+F4).
    defaultId = ID_FIRST_BUTTON;
    escapeId = ID_SECOND_BUTTON;
}

LRESULT CDialogView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A close by the user (Alt+F4) answers as the second button does; left
    // to the default, it would destroy the window while the opener's loop
    // waits for an end that never comes. The dialog's own close comes after
    // it has hidden itself.
    if (message == WM_CLOSE && IsWindowVisible(host)) {
        OnClick(ID_SECOND_BUTTON);
        return 0;
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

void CDialogView::OnPress(int index, const IBaseResource*) {
    if (!PressButton(index)) ReleaseCapture();
}

void CDialogView::CloseAndEndLoop() {
    ShowWindow(host, SW_HIDE);
    PostMessageW(host, WM_CLOSE, 0, 0);
    // The loop's end as the thread's quit request: WM_QUIT comes once the
    // posted messages before it are taken, and it is not addressed to a
    // window that is gone by then.
    PostQuitMessage(0);
}

WarnView::WarnView(HWND host, IResourceMgr* skin) : CDialogView(host, skin) {
    SmallWindowContent content = DialogContent(L"inquire_icon.png", L"确定要取消安装吗？",
                                               L"安装尚未开始，关闭窗口会取消安装，点击“取消”后继续安装。",
                                               L"确认", L"取消");
    content.layoutId = content.spacerId = 6;
    content.iconId = 5;
    content.closeId = ID_CLOSE;
    BuildSmallWindow(*this, content);
}

void WarnView::OnClick(int id) {
    const char* view = context == 2 ? view_code::kCancelFromCustom : view_code::kCancelFromBegin;
    if (id == ID_CONFIRM) {
        Record(view, "0001");
        PostMessageW(host, MSG_CANCEL_CONFIRMED, 0, 0);
    } else if (id == ID_CANCEL || id == ID_CLOSE) {
        Record(view, "0002");
    } else {
        return;
    }
    CloseAndEndLoop();
}

ErrorView::ErrorView(HWND host, IResourceMgr* skin) : CDialogView(host, skin) {
    BuildSmallWindow(*this, DialogContent(L"error_icon.png", kNetworkHeading,
                                          L"检测到网络异常，必要组件无法加载，请检查网络后重试。", L"立即重试",
                                          L"稍后重试"));
}

void ErrorView::OnClick(int id) {
    const char* view = context == 2 ? view_code::kErrorSetup : view_code::kErrorDownload;
    if (id == ID_RETRY_NOW) {
        Record(view, "0001");
        PostMessageW(host, MSG_RETRY_CHOSEN, 0, 0);
    } else if (id == ID_RETRY_LATER) {
        Record(view, "0002");
    } else {
        return;
    }
    CloseAndEndLoop();
}

DownloadReminderView::DownloadReminderView(HWND host, IResourceMgr* skin) : CDialogView(host, skin) {
    BuildSmallWindow(*this,
                     DialogContent(L"error_icon.png", kNetworkHeading,
                                   L"您的网络环境存在网络异常，需要手动下载软件必要组件，请点击“确认”开始下载。",
                                   L"确认", L"取消"));
}

void DownloadReminderView::OnClick(int id) {
    if (id == ID_CONFIRM) {
        Record(view_code::kManualDownload, "0001");
        GetLoggerServer()->OpenUrl(downloadAddress);
    } else if (id == ID_CANCEL) {
        Record(view_code::kManualDownload, "0002");
    } else {
        return;
    }
    PostQuitMessage(0);
}

InstallReminderView::InstallReminderView(HWND host, IResourceMgr* skin) : CDialogView(host, skin) {
    BuildSmallWindow(*this, DialogContent(L"error_icon.png", L"配置环境异常",
                                          L"检测到配置环境存在一些问题，不过不用担心，已为您准备好安装包可供安装，"
                                          L"是否确认手动安装？",
                                          L"确认", L"取消"));
}

void InstallReminderView::OnClick(int id) {
    if (id == ID_CONFIRM) {
        Record(view_code::kManualInstall, "0001");
        // The installer ends after this dialog whether or not the setup
        // program started: it stays where the person can start it.
        OpenWithShell(setupPath, SW_SHOWNORMAL);
    } else if (id == ID_CANCEL) {
        Record(view_code::kManualInstall, "0002");
    } else {
        return;
    }
    PostQuitMessage(0);
}
