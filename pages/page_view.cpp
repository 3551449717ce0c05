#include "pages/page_view.h"

#include "app/installer_state.h"
#include "app/messages.h"
#include "platform/encoding.h"
#include "telemetry/logger_server.h"

const std::initializer_list<int> kLeaveWithCheckbox = {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_CHECKBOX,
                                                      RESOURCE_TEXT, RESOURCE_SPACER};
const std::initializer_list<int> kLeavePlain = {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_TEXT, RESOURCE_SPACER};
const std::initializer_list<int> kLeaveWithProgressBar = {RESOURCE_BACKGROUND, RESOURCE_IMAGE, RESOURCE_TEXT,
                                                         RESOURCE_PROGRESS, RESOURCE_SPACER};

LRESULT CPageView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            return layered ? PaintLayered() : PaintBlit(message, wParam, lParam);
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            const LRESULT result = DefWindowProcW(host, message, wParam, lParam);
            const int index = HitTest(lParam);
            const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
            if (message == WM_MOUSEMOVE) {
                HandleHover(lParam, leaveKinds);
            } else if (message == WM_LBUTTONDOWN) {
                if (dropTopmostOnPress) SetWindowPos(host, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                OnPress(index, widget);
            } else if (widget && Clickable(*widget)) {
                PostMessageW(host, MSG_WIDGET_CLICK, index, lParam);
            }
            return result;
        }
        case MSG_WIDGET_CLICK: {
            if (const IBaseResource* widget = ResourceAt(static_cast<size_t>(wParam))) OnClick(widget->id);
            if (updateAfterClick && UpdateStates(static_cast<int>(wParam), MSG_WIDGET_CLICK)) Invalidate();
            return 0;
        }
        default:
            return OnMessage(message, wParam, lParam);
    }
}

LRESULT CPageView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_ACTIVATE_INSTANCE) return ShowActive(host, true);
    return DefWindowProcW(host, message, wParam, lParam);
}

void CPageView::OnPress(int index, const IBaseResource* widget) {
    if (!PressButton(index) && !(widget && widget->kind == RESOURCE_CHECKBOX)) StartWindowDrag();
}

bool CPageView::Clickable(const IBaseResource& widget) const { return widget.kind == RESOURCE_BUTTON; }

void CPageView::ReportPageView(const wchar_t* windowsName) {
    ILoggerServer* logger = GetLoggerServer();
    logger->ClearProperties();
    logger->SetBoolProperty("is_reinstall", GetInstallerState().isReinstall);
    logger->SetStringProperty("windows_name", WideToUtf8(windowsName));
    logger->SendEvent("vInstallPage");
}
