#include "pages/progress_view.h"

#include "pages/dialogs.h"
#include "pages/page_builder.h"
#include "pages/page_dialogs.h"
#include "pages/page_messages.h"
#include "pages/page_rules.h"
#include "platform/proc_address.h"
#include "telemetry/logger_server.h"

namespace {

enum LayoutId { ID_LAYOUT = 6, ID_SPACER = 10 };

// Failures of each kind since the program started; never reset.
int downloadFailures = 0;
int setupFailures = 0;

// Lets the taskbar's broadcast through to an elevated window: the
// interface privilege isolation of Windows 7 and later drops it otherwise,
// as it comes from Explorer at a lower integrity level. The call is looked
// up: Vista has only the process-wide form.
void AllowFromLowerIntegrity(HWND window, UINT message) {
    using FilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    HMODULE user32 = GetModuleHandleW(L"user32");
    auto filter = ProcAddress<FilterFn>(user32, "ChangeWindowMessageFilterEx");
    if (filter) filter(window, message, MSGFLT_ALLOW, nullptr);
}

// The program's icon at the notification area's size (the small icon
// metrics), rather than the large one scaled down by the shell.
HICON LoadSmallProgramIcon(HWND window) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(102), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                         LR_DEFAULTCOLOR));
}

}  // namespace

CProgressView::CProgressView(HWND host, IResourceMgr* skin, std::unique_ptr<IProgressRunner> runner)
    : CPageView(host, skin), taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")), runner_(std::move(runner)) {
    leaveKinds = kLeaveWithProgressBar;
    if (taskbarCreated_) AllowFromLowerIntegrity(host, taskbarCreated_);
    PageBuilder page(*this);
    CLayoutResource* root = page.Root(LAYOUT_VERTICAL, ID_LAYOUT);
    page.Background(root, nullptr, PageBackgroundStyles());
    CLayoutResource* bannerArea = page.Layout(root, 4, LAYOUT_VERTICAL, ID_LAYOUT, {20, 24, 20, 0});
    banner_ = Add<CMovieResource>(host, "", "", page.Picture(L"install_banner.png"), ID_BANNER, nullptr);
    // The banner fills its cell inside the page's grey frame: its picture
    // covers it (cut at the sides) rather than fitted with white strips
    // above and below.
    banner_->outsetX = -1;
    banner_->outsetY = -1;
    banner_->cover = true;
    bannerArea->background = banner_;
    CLayoutResource* top = page.Layout(bannerArea, 1, LAYOUT_HORIZONTAL, ID_LAYOUT);
    page.Spacer(top, 5, 5);
    ResourceStyleSet hide = LinkStyles(14, false);
    for (ResourceStyle& style : hide) style.hAlign = 2;
    page.Child<CButtonResource>(top, 1, ID_HIDE, L"隐藏窗口", &hide)->link = true;
    page.Spacer(bannerArea, 10, ID_SPACER);
    CLayoutResource* status = page.Layout(root, 1, LAYOUT_VERTICAL, ID_LAYOUT, {48, 0, 48, 24});
    status_ = page.Text(status, 2, ID_STATUS, ProgressText(0), [](ResourceStyle& s) {
        s.textColor = 0xFF4D4D4D;
        s.backColor = 0x00FFFFFF;
        s.fontSize = 14;
    });
    page.Spacer(status, 2, ID_SPACER);
    ResourceStyleSet bar;
    bar[STATE_NORMAL].textColor = 0xFF06B663;
    bar[STATE_NORMAL].backColor = 0xFFEEEEEE;
    bar[STATE_NORMAL].cornerRadius = 100;
    bar_ = page.Child<CProgressResource>(status, 1, &bar);
    page.Spacer(status, 2, ID_SPACER);
    page.PlaceRoot();
}

CProgressView::~CProgressView() {
    StopInstallRunner();
    runner_.reset();
}

void CProgressView::StartDownloadAndInstall(const std::wstring& path) {
    StopInstallRunner();
    installPath_ = path;
    if (runner_ && runner_->Start(path, joinPlan)) {
        PauseBanner(false);
    } else {
        PostMessageW(host, MSG_DOWNLOAD_FAILED, 0, 0);
    }
}

void CProgressView::StopInstallRunner() {
    if (runner_) runner_->Stop();
    RemoveTrayIcon();
}

void CProgressView::PauseBanner(bool paused) { banner_->paused = paused; }

bool CProgressView::AddTrayIcon() {
    if (!trayIcon_) trayIcon_.reset(LoadSmallProgramIcon(host));
    tray_ = NOTIFYICONDATAW{};
    static_assert(sizeof(NOTIFYICONDATAW) == 956, "the full record of the notification icon");
    tray_.cbSize = sizeof tray_;
    tray_.hWnd = host;
    tray_.uID = 0;
    tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_.uCallbackMessage = MSG_TRAY_NOTIFY;
    tray_.hIcon = trayIcon_.get();
    wcscpy_s(tray_.szTip, L"星岚软件已最小化，点击弹出");
    trayShown_ = Shell_NotifyIconW(NIM_ADD, &tray_) != FALSE;
    return trayShown_;
}

void CProgressView::HideToTray() {
    // Hidden without an icon, nothing would bring the window back before
    // the install ends.
    if (!AddTrayIcon()) return;
    ShowWindow(host, SW_HIDE);
    PauseBanner(true);
    // The link was pressed (or hovered) when the window went: it comes
    // back as it looks untouched, and the next hover over it shows again.
    FindResourceById(ID_HIDE)->state = STATE_NORMAL;
    hover = HoverTracker();
}

void CProgressView::OnTaskbarCreated() {
    if (!trayShown_) return;
    if (AddTrayIcon()) return;
    // No icon on the new taskbar: the window comes back instead.
    ShowWindow(host, SW_SHOW);
    PauseBanner(false);
}

void CProgressView::RemoveTrayIcon() {
    if (!trayShown_) return;
    Shell_NotifyIconW(NIM_DELETE, &tray_);
    trayShown_ = false;
}

void CProgressView::RefreshProgress() {
    if (!runner_) return;
    const int percent = runner_->Percent();
    bar_->SetPercent(static_cast<unsigned>(percent));
    // By its pointer: the first widget with the status text's id is a spacer.
    status_->text = ProgressText(percent);
    Invalidate();
}

void CProgressView::PrepareForDialog() {
    ReleaseCapture();
    PauseBanner(true);
    // The window may be in the notification area.
    ShowWindow(host, SW_SHOW);
}

void CProgressView::RunErrorDialog(int context) {
    PrepareForDialog();
    ErrorWindow dialog(host, skin, L"ProgressChildCloseWnd");
    dialog.view->context = context;
    if (RunPageDialog(host, dialog, MSG_RETRY_CHOSEN)) {
        StartDownloadAndInstall(installPath_);
    } else {
        PostMessageW(host, MSG_SHOW_PAGE, PAGE_BEGIN, 0);
        Invalidate();
    }
}

// The runner's tick only marks itself stopped on a failure; its timer ends
// here, on this thread.
void CProgressView::OnDownloadFailed() {
    StopInstallRunner();
    if (DialogAfterFailure(++downloadFailures) == FailureDialog::Retry) {
        RunErrorDialog(1);
        return;
    }
    PrepareForDialog();
    DownloadReminderWindow dialog(host, skin, L"ProgressDReminderWnd");
    dialog.view->downloadAddress = runner_ ? runner_->DownloadAddress() : "";
    RunPageDialog(host, dialog, 0);
    PostQuitMessage(0);
}

void CProgressView::OnSetupFailed() {
    StopInstallRunner();
    if (DialogAfterFailure(++setupFailures) == FailureDialog::Retry) {
        RunErrorDialog(2);
        return;
    }
    PrepareForDialog();
    InstallReminderWindow dialog(host, skin, L"ProgressIReminderWnd");
    dialog.view->setupPath = runner_ ? runner_->SetupPath() : L"";
    RunPageDialog(host, dialog, 0);
    PostQuitMessage(0);
}

void CProgressView::OnPress(int index, const IBaseResource* widget) {
    const bool hideLink = widget && widget->id == ID_HIDE;
    if (!hideLink) {
        StartWindowDrag();
    } else if (widget->state != STATE_PRESSED) {
        PressButton(index);
    }
}

bool CProgressView::Clickable(const IBaseResource& widget) const { return widget.id == ID_HIDE; }

void CProgressView::OnClick(int id) {
    if (id != ID_HIDE) return;
    GetLoggerServer()->WriteActionRecord(view_code::kProgress, "0001", "");
    HideToTray();
}

LRESULT CProgressView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_) {
        OnTaskbarCreated();
        return 0;
    }
    switch (message) {
        case MSG_TRAY_NOTIFY:
            if (wParam == 0 && (lParam == WM_LBUTTONUP || lParam == WM_RBUTTONUP)) {
                ShowWindow(host, SW_SHOW);
                PauseBanner(false);
                RemoveTrayIcon();
                GetLoggerServer()->WriteActionRecord(view_code::kProgress, "0002", "");
            }
            return 0;
        case MSG_DOWNLOAD_FAILED:
            OnDownloadFailed();
            return 0;
        case MSG_SETUP_FAILED:
            OnSetupFailed();
            return 0;
        case MSG_PROGRESS_TICK:
            if (runner_ && runner_->TakeFinished()) {
                StopInstallRunner();
                ShowWindow(host, SW_SHOW);
                PostMessageW(host, MSG_SHOW_PAGE, PAGE_FINISHED, 0);
                Invalidate();
                PauseBanner(true);
            } else {
                RefreshProgress();
            }
            return 0;
        case MSG_ANIMATION_FRAME:
            Invalidate();
            return 0;
        case MSG_ACTIVATE_INSTANCE:
            ShowWindow(host, SW_SHOW);
            RemoveTrayIcon();
            return ShowActive(host, true);
        default:
            return DefWindowProcW(host, message, wParam, lParam);
    }
}
