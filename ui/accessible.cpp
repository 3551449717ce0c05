#include "ui/accessible.h"

#include <string>
#include <vector>

#include "ui/base_view.h"

namespace {

constexpr int kSelf = -1;
constexpr int kNothing = -2;

HRESULT ToBstr(const std::wstring& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

void SetLong(VARIANT* out, long value) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
}

const wchar_t* DefaultActionOf(const IBaseView& view, int index) {
    const IBaseResource* widget = view.ResourceAt(static_cast<size_t>(index));
    if (!widget || widget->kind == RESOURCE_EDIT || !view.Focusable(*widget)) return nullptr;
    if (widget->kind == RESOURCE_CHECKBOX) return widget->Checked() ? L"Uncheck" : L"Check";
    return widget->link ? L"Jump" : L"Press";
}

}  // namespace

long AccessibleRoleOf(const IBaseResource& widget) {
    switch (widget.kind) {
        case RESOURCE_BUTTON:
            return widget.link ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_PUSHBUTTON;
        case RESOURCE_CHECKBOX:
            return ROLE_SYSTEM_CHECKBUTTON;
        case RESOURCE_PROGRESS:
            return ROLE_SYSTEM_PROGRESSBAR;
        case RESOURCE_EDIT:
            return ROLE_SYSTEM_TEXT;
        default:
            return ROLE_SYSTEM_STATICTEXT;
    }
}

long AccessibleStateOf(const IBaseView& view, int index) {
    const IBaseResource* widget = view.ResourceAt(static_cast<size_t>(index));
    if (!widget) return STATE_SYSTEM_UNAVAILABLE;
    long state = 0;
    if (!widget->visible) state |= STATE_SYSTEM_INVISIBLE;
    if (widget->kind == RESOURCE_TEXT || widget->kind == RESOURCE_PROGRESS) state |= STATE_SYSTEM_READONLY;
    if (widget->kind == RESOURCE_BUTTON || widget->kind == RESOURCE_CHECKBOX || widget->kind == RESOURCE_EDIT) {
        if (view.Focusable(*widget)) {
            state |= STATE_SYSTEM_FOCUSABLE;
        } else {
            state |= STATE_SYSTEM_UNAVAILABLE;
        }
    }
    const bool windowFocused = GetFocus() == view.host || (GetFocus() && IsChild(view.host, GetFocus()));
    if (index == view.focusIndex() && windowFocused) state |= STATE_SYSTEM_FOCUSED;
    if (widget->Checked()) state |= STATE_SYSTEM_CHECKED;
    if (widget->link) state |= STATE_SYSTEM_LINKED;
    if (widget->state == STATE_HOVER) state |= STATE_SYSTEM_HOTTRACKED;
    if (widget->state == STATE_PRESSED) state |= STATE_SYSTEM_PRESSED;
    return state;
}

STDMETHODIMP CViewAccessible::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CViewAccessible::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) CViewAccessible::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CViewAccessible::GetTypeInfoCount(UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}
STDMETHODIMP CViewAccessible::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CViewAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CViewAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

int CViewAccessible::IndexOf(const VARIANT& child) const {
    if (child.vt != VT_I4) return kNothing;
    if (child.lVal == CHILDID_SELF) return kSelf;
    const std::vector<int> indices = view_->AccessibleIndices();
    if (child.lVal < 1 || static_cast<size_t>(child.lVal) > indices.size()) return kNothing;
    return indices[static_cast<size_t>(child.lVal) - 1];
}

// Every method: disconnected once the view is gone, E_INVALIDARG for a
// child id that names nothing.
#define BRISOL_CHECK_CHILD(child, index)              \
    if (!view_) return CO_E_OBJNOTCONNECTED;          \
    const int index = IndexOf(child);                 \
    if (index == kNothing) return E_INVALIDARG

STDMETHODIMP CViewAccessible::get_accParent(IDispatch** parent) {
    if (!parent) return E_INVALIDARG;
    *parent = nullptr;
    if (!view_) return CO_E_OBJNOTCONNECTED;
    return CreateStdAccessibleObject(view_->host, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

STDMETHODIMP CViewAccessible::get_accChildCount(long* count) {
    if (!count) return E_INVALIDARG;
    if (!view_) return CO_E_OBJNOTCONNECTED;
    *count = static_cast<long>(view_->AccessibleIndices().size());
    return S_OK;
}

STDMETHODIMP CViewAccessible::get_accChild(VARIANT child, IDispatch** dispatch) {
    if (!dispatch) return E_INVALIDARG;
    *dispatch = nullptr;
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf) return E_INVALIDARG;
    return S_FALSE;  // a simple element, answered by this object
}

STDMETHODIMP CViewAccessible::get_accName(VARIANT child, BSTR* name) {
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf) {
        wchar_t title[256] = {};
        GetWindowTextW(view_->host, title, 256);
        return ToBstr(title, name);
    }
    return ToBstr(view_->ResourceAt(static_cast<size_t>(index))->AccessibleName(), name);
}

STDMETHODIMP CViewAccessible::get_accValue(VARIANT child, BSTR* value) {
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf) return ToBstr(L"", value);
    return ToBstr(view_->ResourceAt(static_cast<size_t>(index))->AccessibleValue(), value);
}

STDMETHODIMP CViewAccessible::get_accDescription(VARIANT child, BSTR* description) {
    BRISOL_CHECK_CHILD(child, index);
    (void)index;
    return ToBstr(L"", description);
}

STDMETHODIMP CViewAccessible::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_INVALIDARG;
    BRISOL_CHECK_CHILD(child, index);
    SetLong(role, index == kSelf ? ROLE_SYSTEM_CLIENT
                                 : AccessibleRoleOf(*view_->ResourceAt(static_cast<size_t>(index))));
    return S_OK;
}

STDMETHODIMP CViewAccessible::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_INVALIDARG;
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf) {
        long own = STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == view_->host) own |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowVisible(view_->host)) own |= STATE_SYSTEM_INVISIBLE;
        SetLong(state, own);
    } else {
        SetLong(state, AccessibleStateOf(*view_, index));
    }
    return S_OK;
}

STDMETHODIMP CViewAccessible::get_accHelp(VARIANT child, BSTR* help) {
    BRISOL_CHECK_CHILD(child, index);
    (void)index;
    return ToBstr(L"", help);
}

STDMETHODIMP CViewAccessible::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return view_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

STDMETHODIMP CViewAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    BRISOL_CHECK_CHILD(child, index);
    (void)index;
    return ToBstr(L"", shortcut);
}

STDMETHODIMP CViewAccessible::get_accFocus(VARIANT* child) {
    if (!child) return E_INVALIDARG;
    VariantInit(child);
    if (!view_) return CO_E_OBJNOTCONNECTED;
    HWND focus = GetFocus();
    if (focus != view_->host && !(focus && IsChild(view_->host, focus))) return S_FALSE;
    const long id = view_->ChildIdOf(view_->focusIndex());
    SetLong(child, id ? id : CHILDID_SELF);
    return S_OK;
}

STDMETHODIMP CViewAccessible::get_accSelection(VARIANT* children) {
    if (!children) return E_INVALIDARG;
    VariantInit(children);
    return view_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

STDMETHODIMP CViewAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf) return ToBstr(L"", action);
    const wchar_t* name = DefaultActionOf(*view_, index);
    return ToBstr(name ? name : L"", action);
}

STDMETHODIMP CViewAccessible::accSelect(long flags, VARIANT child) {
    BRISOL_CHECK_CHILD(child, index);
    if (flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
    if (index == kSelf) {
        SetFocus(view_->host);
        return S_OK;
    }
    const IBaseResource* widget = view_->ResourceAt(static_cast<size_t>(index));
    if (!view_->Focusable(*widget)) return S_FALSE;
    view_->SetFocusIndex(index);
    return S_OK;
}

STDMETHODIMP CViewAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_INVALIDARG;
    BRISOL_CHECK_CHILD(child, index);
    UiRect r;
    if (index == kSelf) {
        RECT client{};
        GetClientRect(view_->host, &client);
        r = {client.left, client.top, client.right, client.bottom};
    } else {
        r = view_->ResourceAt(static_cast<size_t>(index))->rect;
    }
    POINT origin{r.left, r.top};
    ClientToScreen(view_->host, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = r.Width();
    *height = r.Height();
    return S_OK;
}

STDMETHODIMP CViewAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (!end) return E_INVALIDARG;
    VariantInit(end);
    BRISOL_CHECK_CHILD(start, index);
    const long count = static_cast<long>(view_->AccessibleIndices().size());
    const long from = index == kSelf ? 0 : view_->ChildIdOf(index);
    long to = 0;
    if (index == kSelf) {
        if (direction == NAVDIR_FIRSTCHILD) to = count > 0 ? 1 : 0;
        if (direction == NAVDIR_LASTCHILD) to = count;
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT) {
        to = from < count ? from + 1 : 0;
    } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP || direction == NAVDIR_LEFT) {
        to = from > 1 ? from - 1 : 0;
    }
    if (to == 0) return S_FALSE;
    SetLong(end, to);
    return S_OK;
}

STDMETHODIMP CViewAccessible::accHitTest(long x, long y, VARIANT* child) {
    if (!child) return E_INVALIDARG;
    VariantInit(child);
    if (!view_) return CO_E_OBJNOTCONNECTED;
    POINT p{x, y};
    ScreenToClient(view_->host, &p);
    RECT client{};
    GetClientRect(view_->host, &client);
    if (!PtInRect(&client, p)) return S_FALSE;
    const int index = view_->HitTest(MAKELPARAM(p.x, p.y));
    const long id = view_->ChildIdOf(index);
    SetLong(child, id ? id : CHILDID_SELF);
    return S_OK;
}

STDMETHODIMP CViewAccessible::accDoDefaultAction(VARIANT child) {
    BRISOL_CHECK_CHILD(child, index);
    if (index == kSelf || !DefaultActionOf(*view_, index)) return DISP_E_MEMBERNOTFOUND;
    return view_->Activate(index) ? S_OK : DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CViewAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }
STDMETHODIMP CViewAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }
