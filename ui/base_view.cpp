#include "ui/base_view.h"

#include "ui/accessible.h"
#include "ui/drawing.h"
#include "ui/gdi_objects.h"
#include "ui/ui_scale.h"
#include "ui/widgets.h"

namespace {

// Whether the user asked the system to show focus rectangles always.
bool KeyboardCuesAlwaysShown() {
    BOOL always = FALSE;
    return SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &always, 0) && always;
}

}  // namespace

static_assert(STATE_MSG_MOUSEMOVE == WM_MOUSEMOVE && STATE_MSG_LBUTTONDOWN == WM_LBUTTONDOWN,
              "the state rule's messages are the window messages");

IBaseView::IBaseView(HWND host, IResourceMgr* skin) : host(host), skin(skin), cues_(KeyboardCuesAlwaysShown()) {}

IBaseView::~IBaseView() {
    if (accessible_) {
        accessible_->Disconnect();
        accessible_->Release();
    }
    widgets.clear();
}

void IBaseView::DrawAll(HDC dc) const {
    for (const auto& widget : widgets) widget->Draw(dc);
    DrawFocusRing(dc);
}

void IBaseView::DrawFocusRing(HDC dc) const {
    const IBaseResource* widget = ResourceAt(static_cast<size_t>(focusIndex_));
    // The edit field shows its own caret.
    if (!cues_.shown() || !widget || widget->kind == RESOURCE_EDIT || !Focusable(*widget)) return;
    const int inset = static_cast<int>(UiScale()) > 1 ? static_cast<int>(UiScale()) : 1;
    const UiRect& r = widget->rect;
    if (r.Width() <= 2 * inset + 1 || r.Height() <= 2 * inset + 1) return;
    std::unique_ptr<Gdiplus::Graphics> graphics = GraphicsFor(dc);
    Gdiplus::Pen pen(Gdiplus::Color(widget->FocusRingColor()), 1.0f);
    pen.SetDashStyle(Gdiplus::DashStyleDot);
    graphics->DrawRectangle(&pen, r.left + inset, r.top + inset, r.Width() - 2 * inset - 1,
                            r.Height() - 2 * inset - 1);
}

bool IBaseView::Focusable(const IBaseResource& widget) const {
    if (!widget.visible) return false;
    if (widget.kind == RESOURCE_EDIT) return true;
    return (widget.kind == RESOURCE_BUTTON || widget.kind == RESOURCE_CHECKBOX) && widget.state != STATE_DISABLED;
}

bool IBaseView::Activate(int) { return false; }

std::vector<int> IBaseView::FocusOrderNow() const {
    std::vector<FocusCandidate> candidates;
    candidates.reserve(widgets.size());
    for (const auto& widget : widgets) candidates.push_back({Focusable(*widget), widget->rect});
    return FocusOrder(candidates);
}

void IBaseView::SetFocusIndex(int index) {
    IBaseResource* widget = ResourceAt(static_cast<size_t>(index));
    if (!widget) index = -1;
    const bool moved = index != focusIndex_;
    focusIndex_ = index;
    if (widget && widget->kind == RESOURCE_EDIT) {
        HWND control = static_cast<CEditResource*>(widget)->control();
        SetFocus(control);
        // Reached by Tab, the field's text is selected, as a dialog does it.
        if (lastInputKeyboard) SendMessageW(control, EM_SETSEL, 0, -1);
    } else if (GetFocus() != host) {
        // Taking it from the edit field applies the field's text.
        SetFocus(host);
    }
    if (!moved) return;
    if (const long child = ChildIdOf(index)) NotifyWinEvent(EVENT_OBJECT_FOCUS, host, OBJID_CLIENT, child);
    Invalidate();
}

LRESULT IBaseView::UpdateUiState(WPARAM wParam, LPARAM lParam) {
    if (cues_.OnUpdateUiState(LOWORD(wParam), HIWORD(wParam), lastInputKeyboard)) Invalidate();
    return DefWindowProcW(host, WM_UPDATEUISTATE, wParam, lParam);
}

std::vector<int> IBaseView::AccessibleIndices() const {
    std::vector<int> indices;
    for (size_t i = 0; i < widgets.size(); ++i) {
        const IBaseResource& widget = *widgets[i];
        switch (widget.kind) {
            case RESOURCE_BUTTON:
            case RESOURCE_CHECKBOX:
            case RESOURCE_EDIT:
            case RESOURCE_PROGRESS:
                indices.push_back(static_cast<int>(i));
                break;
            case RESOURCE_TEXT:
                // Hidden hints and empty texts say nothing.
                if (widget.visible && !widget.AccessibleName().empty()) indices.push_back(static_cast<int>(i));
                break;
            default:
                break;
        }
    }
    return indices;
}

long IBaseView::ChildIdOf(int index) const {
    const std::vector<int> indices = AccessibleIndices();
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] == index) return static_cast<long>(i + 1);
    }
    return 0;
}

LRESULT IBaseView::AnswerGetObject(WPARAM wParam, LPARAM lParam) {
    if (static_cast<long>(lParam) != OBJID_CLIENT) return DefWindowProcW(host, WM_GETOBJECT, wParam, lParam);
    if (!accessible_) {
        accessible_ = new CViewAccessible(this);
        // What the client reads now is what later changes are told against.
        NotifyAccessibleChanges();
    }
    // LresultFromObject takes a reference of its own for the client.
    return LresultFromObject(IID_IAccessible, wParam, accessible_);
}

void IBaseView::NotifyAccessibleChanges() {
    const std::vector<int> indices = AccessibleIndices();
    std::vector<Told> now(widgets.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const int index = indices[i];
        now[index] = {true, AccessibleStateOf(*this, index), ResourceAt(index)->AccessibleValue()};
    }
    // The first look (or a list that changed its widgets) only remembers.
    if (told_.size() == now.size()) {
        bool reordered = false;
        for (size_t i = 0; i < indices.size(); ++i) {
            const Told& before = told_[indices[i]];
            const Told& after = now[indices[i]];
            const long child = static_cast<long>(i + 1);
            if (!before.listed) continue;
            if (after.state != before.state) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, host, OBJID_CLIENT, child);
            if (after.value != before.value) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, host, OBJID_CLIENT, child);
        }
        for (size_t i = 0; i < now.size(); ++i) reordered |= now[i].listed != told_[i].listed;
        // A hint shown or hidden: the children themselves changed.
        if (reordered) NotifyWinEvent(EVENT_OBJECT_REORDER, host, OBJID_CLIENT, CHILDID_SELF);
    }
    told_ = std::move(now);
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

void IBaseView::Invalidate() {
    RECT client{};
    GetClientRect(host, &client);
    InvalidateRect(host, &client, TRUE);
    NotifyAccessibleChanges();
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
