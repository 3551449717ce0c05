#include "ui/base_window.h"

#include <algorithm>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/paths.h"
#include "ui/gdi_objects.h"
#include "ui/ui_scale.h"

namespace {

constexpr wchar_t kWindowObjectProperty[] = L"WndClassPtr";

LRESULT CALLBACK SharedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = static_cast<IBaseWindow*>(GetPropW(hwnd, kWindowObjectProperty));
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    // No exception may unwind into the system's dispatch frame.
    try {
        return window->HandleMessage(message, wParam, lParam);
    } catch (...) {
        LogCurrentFailure("window message");
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool RegisterBaseClass(const wchar_t* className, HINSTANCE instance) {
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (GetClassInfoExW(instance, className, &known)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SharedWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The program's icon (resource 102) as the window's big icon (taskbar,
// Alt+Tab) and small one, each the icon's own image at the size the
// system metrics ask for. Shared handles of the standard sizes: the system
// keeps them, and the window need not destroy them.
void SetProgramIcons(HWND window, HINSTANCE instance) {
    const struct {
        WPARAM which;
        int width, height;
    } icons[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
    for (const auto& icon : icons) {
        const auto handle = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(102), IMAGE_ICON,
                                                          GetSystemMetrics(icon.width),
                                                          GetSystemMetrics(icon.height), LR_SHARED));
        if (handle) SendMessageW(window, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(handle));
    }
}

// The display factor is read once per process, on the first size computed.
void EnsureDisplayFactor() {
    static bool computed = false;
    if (computed) return;
    computed = true;
    WindowDc screen(GetDesktopWindow());
    if (screen.get()) SetDisplayFactor(GetDpiScale(screen.get()));
}

}  // namespace

IBaseWindow::IBaseWindow(unsigned designWidth, unsigned designHeight, HWND owner, const wchar_t* className,
                         bool layered)
    : designWidth(designWidth), designHeight(designHeight) {
    if (!CreateBaseWindow(className, this, owner, layered)) throw "create window error";
}

IBaseWindow::~IBaseWindow() {
    if (hwnd && IsWindow(hwnd)) {
        // The object is going: no message may reach it any more.
        RemovePropW(hwnd, kWindowObjectProperty);
        DestroyWindow(hwnd);
    }
    hwnd = nullptr;
}

WindowSize ComputeWindowSize(unsigned designWidth, unsigned designHeight, UiRect* workArea) {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        WindowSize design;
        design.width = designWidth;
        design.height = designHeight;
        return design;
    }
    const UiRect area{work.left, work.top, work.right, work.bottom};
    if (workArea) *workArea = area;
    EnsureDisplayFactor();
    return ComputeWindowSize(area, designWidth, designHeight, DisplayFactor());
}

WindowSize ComputeWindowSize(IBaseWindow* window) {
    return ComputeWindowSize(window->designWidth, window->designHeight, &window->workArea);
}

UiRect BaseWindowClientRect(unsigned designWidth, unsigned designHeight) {
    const WindowSize size = ComputeWindowSize(designWidth, designHeight);
    return UiRect{0, 0, WindowPixels(size.width), WindowPixels(size.height)};
}

bool CreateBaseWindow(const wchar_t* className, IBaseWindow* window, HWND owner, bool layered) {
    HINSTANCE instance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE))
                               : GetModuleHandleW(nullptr);
    const WindowSize size = ComputeWindowSize(window);
    SetUiScale(size.scale);
    if (!RegisterBaseClass(className, instance)) return false;
    const UiPoint at = CentredWindowPosition(window->workArea, size);
    const DWORD exStyle = (owner ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW) | (layered ? WS_EX_LAYERED : 0);
    window->hwnd = CreateWindowExW(exStyle, className, className, WS_POPUP, at.x, at.y, WindowPixels(size.width),
                                   WindowPixels(size.height), owner, nullptr, instance, nullptr);
    if (!window->hwnd) return false;
    SetProgramIcons(window->hwnd, instance);
    SetPropW(window->hwnd, kWindowObjectProperty, window);
    return true;
}

bool ResizeWindow(IBaseWindow* window, unsigned designWidth, unsigned designHeight) {
    window->designWidth = designWidth;
    window->designHeight = designHeight;
    if (!window->hwnd || !IsWindow(window->hwnd)) return false;
    const WindowSize size = ComputeWindowSize(window);
    SetUiScale(size.scale);
    const bool sized = SetWindowPos(window->hwnd, nullptr, 0, 0, WindowPixels(size.width),
                                    WindowPixels(size.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const UiPoint at = CentredWindowPosition(window->workArea, size);
    const bool moved =
        SetWindowPos(window->hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return sized && moved;
}

bool RunModalDialog(HWND host, IBaseWindow& dialog, UINT resultMessage, std::initializer_list<UINT> kept) {
    RECT hostRect{};
    GetWindowRect(host, &hostRect);
    HWND window = dialog.hwnd;
    if (window && IsWindow(window)) {
        RECT own{};
        GetWindowRect(window, &own);
        const UiPoint at = DialogPosition({hostRect.left, hostRect.top, hostRect.right, hostRect.bottom},
                                          own.right - own.left, own.bottom - own.top, dialog.workArea);
        SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    bool resultCame = false;
    std::vector<MSG> keep;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        const bool forDialog = msg.hwnd && (msg.hwnd == window || IsChild(window, msg.hwnd));
        const bool forHost = msg.hwnd && (msg.hwnd == host || IsChild(host, msg.hwnd));
        if (forDialog) {
            if (msg.message == resultMessage) resultCame = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (!forHost) {
            // The thread's other windows work on: the input method's,
            // OLE's and the shell's DDE conversations (answers to
            // ShellExecuteExW) would hang or fail if their messages were
            // taken away; thread messages run their timer procedures.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (msg.message == WM_PAINT) {
            // Not a posted message: dropping it would leave the window
            // invalid and bring it back at once. Served, the host stays drawn.
            DispatchMessageW(&msg);
        } else if (msg.hwnd == host && std::find(kept.begin(), kept.end(), msg.message) != kept.end()) {
            keep.push_back(msg);
        }
        // The rest for the host and its children, input above all, is
        // dropped: the dialog is modal over them.
    }
    for (const MSG& later : keep) PostMessageW(host, later.message, later.wParam, later.lParam);
    return resultCame;
}
