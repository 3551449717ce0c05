#include "pages/finished_view.h"

#include <shellapi.h>

#include "app/installer_state.h"
#include "app/messages.h"
#include "pages/page_builder.h"
#include "pages/page_rules.h"
#include "platform/encoding.h"
#include "telemetry/logger_server.h"

namespace {

enum LayoutId { ID_LAYOUT = 5, ID_SPACER = 10, ID_TEXT = 4 };

// Ends the installer: the page leaves with the window.
void Leave(HWND host) {
    ShowWindow(host, SW_HIDE);
    PostQuitMessage(0);
}

}  // namespace

bool HandleEndPageMouse(IBaseView& view, UINT message, WPARAM wParam, LPARAM lParam, bool dropTopmost,
                        std::initializer_list<int> leaveKinds, LRESULT* result) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP) return false;
    *result = DefWindowProcW(view.host, message, wParam, lParam);
    const int index = view.HitTest(lParam);
    const IBaseResource* widget = view.ResourceAt(static_cast<size_t>(index));
    const bool button = widget && widget->kind == RESOURCE_BUTTON;
    if (message == WM_MOUSEMOVE) {
        view.HandleHover(lParam, leaveKinds);
    } else if (message == WM_LBUTTONDOWN) {
        if (dropTopmost) SetWindowPos(view.host, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (!view.PressButton(index) && !button) view.StartWindowDrag();
    } else if (button) {
        PostMessageW(view.host, MSG_WIDGET_CLICK, index, lParam);
    }
    return true;
}

CFinishedView::CFinishedView(HWND host, IResourceMgr* skin) : IBaseView(host, skin) {
    PageBuilder page(*this);
    CLayoutResource* root = page.Root(LAYOUT_VERTICAL, ID_LAYOUT, {20, 24, 20, 24});
    page.Background(root, L"main_bg.png", [] {
        ResourceStyleSet styles;
        styles[STATE_NORMAL].backColor = 0xFFFFFFFF;
        styles[STATE_NORMAL].borderWidth = 1;
        return styles;
    }());
    CLayoutResource* header = page.Layout(root, 4, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Spacer(header, 27, ID_SPACER);
    page.CloseButton(header, 1, ID_CLOSE);
    page.Spacer(root, 3, ID_SPACER);
    CLayoutResource* logo = page.Layout(root, 42, LAYOUT_VERTICAL, ID_LAYOUT);
    page.Child<CImageResource>(logo, 15, 3, nullptr, RESOURCE_IMAGE)->SetPicture(page.Picture(L"logo.png"));
    page.Text(logo, 4, ID_TEXT, L"恭喜，安装成功", [](ResourceStyle& s) {
        s.textColor = 0xFF1A1A1A;
        s.fontSize = 24;
        s.hAlign = 1;
    });
    page.Spacer(root, 2, ID_SPACER);
    page.Text(logo, 4, ID_TEXT, L"", [](ResourceStyle& s) {
        s.textColor = 0xFF666666;
        s.fontSize = 16;
        s.hAlign = 1;
    });
    page.Spacer(root, 6, ID_SPACER);
    CLayoutResource* buttons = page.Layout(root, 24, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Spacer(buttons, 25, ID_SPACER);
    const ResourceStyleSet green = GreenButtonStyles();
    page.Child<CButtonResource>(buttons, 21, ID_USE_NOW, L"立即体验", &green)->aspect = 3.5;
    page.Spacer(buttons, 25, ID_SPACER);
    page.PlaceRoot();
}

void CFinishedView::OnClick(int id) {
    ILoggerServer* logger = GetLoggerServer();
    if (id == ID_CLOSE) {
        logger->ClearProperties();
        logger->SendEvent("pCloseStartPage");
        logger->WriteActionRecord(view_code::kFinished, "0001", "");
    } else if (id == ID_USE_NOW) {
        logger->ClearProperties();
        logger->SendEvent("pImmediateUse");
        logger->WriteActionRecord(view_code::kFinished, "0002", "");
        ShellExecuteW(nullptr, L"open", applicationPath.c_str(), nullptr, nullptr, SW_HIDE);
    } else {
        return;
    }
    Leave(host);
}

LRESULT CFinishedView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleEndPageMouse(*this, message, wParam, lParam, true,
                           {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_TEXT, RESOURCE_SPACER}, &result)) {
        return result;
    }
    switch (message) {
        case WM_PAINT:
            return PaintBlit(message, wParam, lParam);
        case WM_CLOSE:
            PostQuitMessage(0);
            return DefWindowProcW(host, message, wParam, lParam);
        case MSG_WIDGET_CLICK: {
            const IBaseResource* widget = ResourceAt(static_cast<size_t>(wParam));
            if (widget) OnClick(widget->id);
            return 0;
        }
        case MSG_ACTIVATE_INSTANCE:
            return ShowActive(host, true);
        default:
            return DefWindowProcW(host, message, wParam, lParam);
    }
}

CReminderView::CReminderView(HWND host, IResourceMgr* skin) : IBaseView(host, skin) {
    SmallWindowContent content{};
    content.layoutId = 6;
    content.spacerId = 10;
    content.textId = 5;
    content.iconId = 4;
    content.closeId = ID_CLOSE;
    content.cornerRadius = 0;
    content.icon = L"inquire_icon.png";
    content.heading = L"您已安装最新版本";
    content.message = L"点击“打开”运行软件，或点击“安装”重新安装软件。";
    content.firstButton = L"打开";
    content.secondButton = L"安装";
    content.secondHoverColor = 0xFF009D53;
    BuildSmallWindow(*this, content);

    ILoggerServer* logger = GetLoggerServer();
    logger->ClearProperties();
    logger->SetBoolProperty("is_reinstall", GetInstallerState().isReinstall);
    logger->SetStringProperty("windows_name", WideToUtf8(L"覆盖安装"));
    logger->SendEvent("vInstallPage");
}

void CReminderView::OnClick(int id) {
    const wchar_t* eventName = id == ID_OPEN ? L"打开软件" : id == ID_INSTALL ? L"直接安装" : id == ID_CLOSE ? L"关闭" : nullptr;
    if (!eventName) return;
    ILoggerServer* logger = GetLoggerServer();
    logger->ClearProperties();
    logger->SetStringProperty("event_name", WideToUtf8(eventName));
    logger->SendEvent("vReInstallOpera");
    if (id == ID_OPEN) {
        ShellExecuteW(nullptr, L"open", applicationPath.c_str(), nullptr, nullptr, SW_HIDE);
        Leave(host);
    } else if (id == ID_INSTALL) {
        PostMessageW(host, MSG_SHOW_PAGE, PAGE_BEGIN, 0);
        Invalidate();
    } else {
        Leave(host);
    }
}

LRESULT CReminderView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleEndPageMouse(*this, message, wParam, lParam, false,
                           {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_CHECKBOX, RESOURCE_TEXT, RESOURCE_SPACER},
                           &result)) {
        return result;
    }
    switch (message) {
        case WM_PAINT:
            return PaintBlit(message, wParam, lParam);
        case MSG_WIDGET_CLICK: {
            const IBaseResource* widget = ResourceAt(static_cast<size_t>(wParam));
            if (widget) OnClick(widget->id);
            return 0;
        }
        case MSG_ACTIVATE_INSTANCE:
            return ShowActive(host, true);
        default:
            return DefWindowProcW(host, message, wParam, lParam);
    }
}
