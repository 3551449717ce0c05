#include "pages/page_view.h"

#include "pages/installer_state.h"
#include "pages/page_messages.h"
#include "platform/encoding.h"
#include "pages/page_reports.h"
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
            if (message == WM_LBUTTONDOWN) lastInputKeyboard = false;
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
        case WM_KEYDOWN:
            // A held key acts once, but Tab goes on moving.
            if (!(lParam & (1 << 30)) || wParam == VK_TAB) HandleKey(static_cast<unsigned>(wParam));
            return 0;
        case WM_UPDATEUISTATE:
            return UpdateUiState(wParam, lParam);
        case WM_GETOBJECT:
            return AnswerGetObject(wParam, lParam);
        case WM_SETCURSOR:
            return SetCursorFor(wParam, lParam);
        case MSG_WIDGET_CLICK: {
            const IBaseResource* widget = ResourceAt(static_cast<size_t>(wParam));
            // A clicked widget takes the focus, as a standard control does.
            if (widget && Focusable(*widget)) SetFocusIndex(static_cast<int>(wParam));
            if (widget) OnClick(widget->id);
            if (updateAfterClick && UpdateStates(static_cast<int>(wParam), MSG_WIDGET_CLICK)) Invalidate();
            return 0;
        }
        default:
            return OnMessage(message, wParam, lParam);
    }
}

LRESULT CPageView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_ACTIVATE_INSTANCE) return ShowActive(host, true);
    if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
        // The edit field took the focus (clicked): the focus order goes on from it.
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (widgets[i]->kind == RESOURCE_EDIT) SetFocusIndex(static_cast<int>(i));
        }
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

bool CPageView::Focusable(const IBaseResource& widget) const {
    return IBaseView::Focusable(widget) && (widget.kind == RESOURCE_EDIT || Clickable(widget));
}

bool CPageView::Activate(int index) {
    const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
    if (!widget || widget->kind == RESOURCE_EDIT || !Focusable(*widget)) return false;
    // Posted as the mouse's release does: a click may run a modal loop.
    PostMessageW(host, MSG_WIDGET_CLICK, static_cast<WPARAM>(index), 0);
    return true;
}

void CPageView::HandleKey(unsigned key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const IBaseResource* focused = ResourceAt(static_cast<size_t>(focusIndex()));
    const bool focusedHasAction = focused && focused->kind != RESOURCE_EDIT && Focusable(*focused);
    const KeyAction action = ActionForKey(key, shift, focusedHasAction);
    if (action == KeyAction::None) return;
    lastInputKeyboard = true;
    // The system's focus-cue rule: keyboard use shows the focus from now on
    // (the top-level window answers with WM_UPDATEUISTATE).
    SendMessageW(host, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    const auto indexOf = [&](int id) {
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (widgets[i]->id == id && widgets[i]->kind == RESOURCE_BUTTON) return static_cast<int>(i);
        }
        return -1;
    };
    switch (action) {
        case KeyAction::FocusNext:
        case KeyAction::FocusPrevious:
            SetFocusIndex(NextFocus(FocusOrderNow(), focusIndex(), action == KeyAction::FocusNext));
            break;
        case KeyAction::ActivateFocused:
            Activate(focusIndex());
            break;
        case KeyAction::ActivateDefault:
            if (defaultId) Activate(indexOf(defaultId));
            break;
        case KeyAction::Escape:
            if (escapeId) Activate(indexOf(escapeId));
            break;
        case KeyAction::None:
            break;
    }
}

LRESULT CPageView::SetCursorFor(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) == host && LOWORD(lParam) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(host, &p);
        const int index = HitTest(MAKELPARAM(p.x, p.y));
        const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
        if (widget && widget->kind != RESOURCE_EDIT && Focusable(*widget)) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
    }
    return DefWindowProcW(host, WM_SETCURSOR, wParam, lParam);
}

void CPageView::OnPress(int index, const IBaseResource* widget) {
    if (!PressButton(index) && !(widget && widget->kind == RESOURCE_CHECKBOX)) StartWindowDrag();
}

bool CPageView::Clickable(const IBaseResource& widget) const { return widget.kind == RESOURCE_BUTTON; }

void CPageView::ReportPageView(const wchar_t* windowsName) {
    ::ReportPageView(GetLoggerServer(), GetInstallerState().isReinstall, windowsName);
}
