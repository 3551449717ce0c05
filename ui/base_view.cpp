#include "ui/base_view.h"

#include "app/messages.h"
#include "ui/drawing.h"
#include "ui/gdi_objects.h"

static_assert(STATE_MSG_MOUSEMOVE == WM_MOUSEMOVE && STATE_MSG_LBUTTONDOWN == WM_LBUTTONDOWN &&
                  static_cast<unsigned>(STATE_MSG_WIDGET_CLICK) == static_cast<unsigned>(MSG_WIDGET_CLICK),
              "the state rule's messages are the window messages");

IBaseView::~IBaseView() { widgets.clear(); }

void IBaseView::DrawAll(HDC dc) const {
    for (const auto& widget : widgets) widget->Draw(dc);
}

LRESULT IBaseView::PaintLayered() {
    PAINTSTRUCT ps;
    BeginPaint(host, &ps);
    PresentLayered();
    EndPaint(host, &ps);
    return 0;
}

void IBaseView::PresentLayered() {
    const LONG exStyle = GetWindowLongW(host, GWL_EXSTYLE);
    if (!(exStyle & WS_EX_LAYERED)) SetWindowLongW(host, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    RECT window{};
    GetWindowRect(host, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    WindowDc screen(nullptr);
    {
        UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
        SetBkMode(memory.get(), TRANSPARENT);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // bottom-up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = 4 * width * height;
        void* bits = nullptr;
        // Zero-filled: what no widget paints stays fully transparent.
        UniqueGdiObject bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (memory && bitmap) {
            SelectedObject selected(memory.get(), bitmap.get());
            {
                LayeredCanvas canvas(memory.get(), bits, width, height);
                DrawAll(memory.get());
            }
            // GDI+ is done with the bits before the system reads them.
            GdiFlush();
            POINT destination{window.left, window.top};
            SIZE size{width, height};
            POINT source{0, 0};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            UpdateLayeredWindow(host, screen.get(), &destination, &size, memory.get(), &source, 0, &blend,
                                ULW_ALPHA);
        }
    }
}

LRESULT IBaseView::PaintBlit(UINT message, WPARAM wParam, LPARAM lParam) {
    {
        WindowDc windowDc(host);
        RECT client{};
        GetClientRect(host, &client);
        UniqueMemoryDc memory(CreateCompatibleDC(windowDc.get()));
        UniqueGdiObject bitmap(CreateCompatibleBitmap(windowDc.get(), client.right, client.bottom));
        if (windowDc.get() && memory && bitmap) {
            SelectedObject selected(memory.get(), bitmap.get());
            DrawAll(memory.get());
            BitBlt(windowDc.get(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
        }
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

LRESULT IBaseView::ShowActive(HWND hwnd, bool topmost) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    return 0;
}

bool IBaseView::UpdateStates(int target, unsigned message) {
    bool changed = false;
    for (size_t i = 0; i < widgets.size(); ++i) {
        IBaseResource& widget = *widgets[i];
        // A Disabled button stays so until its view enables it.
        if (widget.kind != RESOURCE_BUTTON || widget.state == STATE_DISABLED) continue;
        changed |= ApplyStateRule(&widget.state, static_cast<int>(i) == target, message);
    }
    return changed;
}

int IBaseView::HitTest(LPARAM lParam) const {
    std::vector<HitCandidate> candidates;
    candidates.reserve(widgets.size());
    for (const auto& widget : widgets) candidates.push_back({widget->kind, widget->rect});
    const UiPoint p = PointOfMouseParam(static_cast<unsigned long>(lParam));
    return HitTestWidgets(candidates, p.x, p.y);
}

IBaseResource* IBaseView::FindResourceById(int id) const {
    for (const auto& widget : widgets) {
        if (widget->id == id) return widget.get();
    }
    return nullptr;
}

IBaseResource* IBaseView::ResourceAt(size_t index) const {
    return index < widgets.size() ? widgets[index].get() : nullptr;
}

void IBaseView::Invalidate() const {
    RECT client{};
    GetClientRect(host, &client);
    InvalidateRect(host, &client, TRUE);
}

void IBaseView::StartWindowDrag() const {
    ReleaseCapture();
    SendMessageW(host, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void IBaseView::HandleHover(LPARAM lParam, std::initializer_list<int> leaveKinds) {
    const int index = HitTest(lParam);
    const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
    const HoverAction action = hover.OnMove(index, widget ? widget->kind : -1, leaveKinds);
    bool changed = false;
    if (action == HoverAction::UpdateTarget) changed = UpdateStates(index, WM_MOUSEMOVE);
    if (action == HoverAction::ResetAll) changed = UpdateStates(0, WM_MOUSEMOVE);
    if (changed) Invalidate();
}

bool IBaseView::PressButton(int index) {
    const IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
    if (!widget || widget->kind != RESOURCE_BUTTON || widget->state == STATE_DISABLED) return false;
    if (UpdateStates(index, WM_LBUTTONDOWN)) Invalidate();
    return true;
}
