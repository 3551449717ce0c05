#include "platform/shell_open.h"

#include <exdisp.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "platform/unique_handle.h"
#include "platform/web_address.h"

namespace {

// QueryInterface into an owner of its own.
template <typename Interface>
UniqueCom<Interface> Query(IUnknown* from, REFIID iid) {
    Interface* raw = nullptr;
    if (!from || FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(&raw)))) return {};
    return UniqueCom<Interface>(raw);
}

// The shell's automation object of the desktop, from its window, as the
// shell documents it for starting programs as the person signed in.
UniqueCom<IShellDispatch2> DesktopShellDispatch() {
    IShellWindows* rawWindows = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                reinterpret_cast<void**>(&rawWindows)))) {
        return {};
    }
    UniqueCom<IShellWindows> windows(rawWindows);
    VARIANT location{};
    V_VT(&location) = VT_I4;
    V_I4(&location) = CSIDL_DESKTOP;
    VARIANT root{};
    VariantInit(&root);
    long window = 0;
    IDispatch* rawDesktop = nullptr;
    // S_FALSE: no desktop window registered (no shell running).
    if (windows.get()->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &rawDesktop) !=
            S_OK ||
        !rawDesktop) {
        if (rawDesktop) rawDesktop->Release();
        return {};
    }
    UniqueCom<IDispatch> desktop(rawDesktop);
    auto services = Query<IServiceProvider>(desktop.get(), IID_IServiceProvider);
    if (!services) return {};
    IShellBrowser* rawBrowser = nullptr;
    if (FAILED(services.get()->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                            reinterpret_cast<void**>(&rawBrowser)))) {
        return {};
    }
    UniqueCom<IShellBrowser> browser(rawBrowser);
    IShellView* rawView = nullptr;
    if (FAILED(browser.get()->QueryActiveShellView(&rawView)) || !rawView) return {};
    UniqueCom<IShellView> view(rawView);
    IDispatch* rawBackground = nullptr;
    if (FAILED(view.get()->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&rawBackground))) ||
        !rawBackground) {
        return {};
    }
    UniqueCom<IDispatch> background(rawBackground);
    auto folderView = Query<IShellFolderViewDual>(background.get(), IID_IShellFolderViewDual);
    if (!folderView) return {};
    IDispatch* rawApplication = nullptr;
    if (FAILED(folderView.get()->get_Application(&rawApplication)) || !rawApplication) return {};
    UniqueCom<IDispatch> application(rawApplication);
    return Query<IShellDispatch2>(application.get(), IID_IShellDispatch2);
}

// A BSTR owned for one call.
class Bstr {
public:
    explicit Bstr(const std::wstring& text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return text_; }

private:
    BSTR text_;
};

}  // namespace

bool OpenWithShell(const std::wstring& target, int show) {
    if (target.empty()) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = show;
    // hInstApp carries the old ShellExecute code; only the return value
    // says whether the shell succeeded.
    return ShellExecuteExW(&info) != FALSE;
}

bool ProcessIsElevated() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return true;
    UniqueHandle token(rawToken);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return true;
    return elevation.TokenIsElevated != 0;
}

bool OpenOnDesktop(const std::wstring& target, int show) {
    if (target.empty()) return false;
    const UniqueCom<IShellDispatch2> shell = DesktopShellDispatch();
    if (!shell) return false;
    const Bstr file(target);
    const Bstr verb(L"open");
    if (!file.get() || !verb.get()) return false;
    VARIANT arguments{}, folder{}, operation{}, showCommand{};
    VariantInit(&arguments);
    VariantInit(&folder);
    V_VT(&operation) = VT_BSTR;
    V_BSTR(&operation) = verb.get();
    V_VT(&showCommand) = VT_I4;
    V_I4(&showCommand) = show;
    // The shell runs its own ShellExecute; it says no more than whether it
    // took the call.
    return SUCCEEDED(shell.get()->ShellExecute(file.get(), arguments, folder, operation, showCommand));
}

bool OpenAsUser(const std::wstring& target, int show, const ShellRoute& route) {
    if (target.empty()) return false;
    if (!route.elevated()) return OpenWithShell(target, show);
    return route.openOnDesktop(target, show);
}

bool OpenWebAddress(const std::wstring& address, int show, const ShellRoute& route) {
    return IsWebAddress(address) && OpenAsUser(address, show, route);
}
