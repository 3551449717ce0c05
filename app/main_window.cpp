#include "app/main_window.h"

#include "app/install_runner.h"

#include "app/app_reports.h"
#include "app/first_page.h"
#include "app/installer.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "app/single_instance.h"
#include "app/start_facts.h"
#include "package/app_info.h"
#include "package/install_space.h"
#include "package/pkg_info.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/finished_view.h"
#include "pages/page_rules.h"
#include "pages/progress_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/start_mark.h"
#include "platform/work_folder.h"
#include "telemetry/logger_server.h"
#include "ui/skin_resource_manager.h"

namespace {

// The program file's name without ".exe", as the start report sends it.
std::string OwnPackageName() {
    return SoftPackageName(WideToUtf8(ModuleFilePath()));
}

}  // namespace

MainWindow::MainWindow(SkinPreparation* skinAhead) : IBaseWindow(600, 400, nullptr, kMainWindowClass) {
    StartMark("window created");
    resourceManager_ = CreateResourceManager(GetLoggerServer(), skinAhead);
    StartMark("skin");
    if (!resourceManager_) {
        MessageBoxW(hwnd, L"软件加载必要运行组件失败", L"错误", MB_OK);
        throw "Create ResMgr error";
    }
    IAppInfo* app = GetAppInfo();
    if (app) installedPath_ = app->GetInstalledPath();
    ILoggerServer* logger = GetLoggerServer();
    if (!installedPath_.empty()) {
        installPath_ = InstalledFolder(installedPath_);
    } else {
        const std::wstring root = GetDefaultInstallRoot(GetPkgInfo(), logger);
        if (root.empty()) {
            MessageBoxW(hwnd, L"磁盘空间不足，无法创建软件缓存", L"错误", MB_OK);
            throw "Get DefaultPath error";
        }
        installPath_ = DefaultInstallFolder(root);
    }
    ShowPage(ChooseFirstPage(installedPath_, GetPkgInfo(), app, logger));
    StartMark("first page");
}

MainWindow::~MainWindow() { ReleasePagesAndSkin(); }

void MainWindow::UpdateShutdownBlock() {
    const bool running = runner_ != nullptr && runner_->SetupRunning();
    if (running == shutdownBlocked_) return;
    shutdownBlocked_ = running;
    // Both calls belong to the thread that made the window (this one). A
    // reason that cannot be set leaves the answer to WM_QUERYENDSESSION.
    if (running) {
        ShutdownBlockReasonCreate(hwnd, L"正在安装，请不要关闭");
    } else {
        ShutdownBlockReasonDestroy(hwnd);
    }
}

void MainWindow::ReleasePagesAndSkin() {
    // The pages first: the progress page stops its runner, leaving a started
    // setup program to run on, and its downloader waits for its workers.
    // Then the skin lets go of its pictures in the work folder.
    currentView_ = nullptr;
    runner_ = nullptr;
    UpdateShutdownBlock();
    for (auto& page : pages_) page.reset();
    if (resourceManager_) resourceManager_->Release();
    resourceManager_ = nullptr;
}

template <typename View>
View* MainWindow::Page(int page) {
    if (!pages_[page]) pages_[page] = std::make_unique<View>(hwnd, resourceManager_);
    return static_cast<View*>(pages_[page].get());
}

template <>
CProgressView* MainWindow::Page<CProgressView>(int page) {
    if (!pages_[page]) {
        // Without a cache folder the setup program is downloaded into the
        // private work folder.
        auto runner = std::make_unique<CInstallRunner>(hwnd, GetLoggerServer(), GetWorkFolder());
        runner_ = runner.get();
        pages_[page] = std::make_unique<CProgressView>(hwnd, resourceManager_, std::move(runner));
    }
    return static_cast<CProgressView*>(pages_[page].get());
}

bool MainWindow::ShowPage(int page) {
    if (page < 0 || page >= 5) return false;
    if (page == currentPage_) return true;
    if (PageSwitchResizes(currentPage_, page)) {
        const DesignSize size = PageDesignSize(page);
        ResizeWindow(this, size.width, size.height);
    }
    auto* custom = static_cast<CCustomeView*>(pages_[PAGE_CUSTOM].get());
    const auto enoughRoom = [&] {
        return static_cast<uint64_t>(RequiredInstallSpace(GetPkgInfo())) < FreeSpaceOfPath(installPath_);
    };
    switch (page) {
        case PAGE_REINSTALL:
            Page<CReminderView>(page)->applicationPath = installedPath_;
            break;
        case PAGE_BEGIN: {
            CBeginView* begin = Page<CBeginView>(page);
            if (currentPage_ == PAGE_CUSTOM) installPath_ = custom->installPath;
            begin->SetInstallAllowed(enoughRoom());
            break;
        }
        case PAGE_CUSTOM: {
            custom = Page<CCustomeView>(page);
            if (currentPage_ == PAGE_BEGIN) {
                if (!installedPath_.empty()) custom->appendProductFolder = false;
                custom->SetInstallPath(installPath_);
            }
            break;
        }
        case PAGE_PROGRESS: {
            if (currentPage_ == PAGE_CUSTOM) installPath_ = custom->installPath;
            const bool joinPlan = custom ? custom->joinPlan : true;
            if (!enoughRoom()) {
                ReportInstallPathError(GetLoggerServer(), L"磁盘空间不足");
                MessageBoxW(hwnd, L"软件安装路径的磁盘空间不足", L"路径错误", MB_OK);
                return false;
            }
            CProgressView* progress = Page<CProgressView>(page);
            progress->joinPlan = joinPlan;
            progress->StartDownloadAndInstall(installPath_);
            break;
        }
        case PAGE_FINISHED: {
            CFinishedView* finished = Page<CFinishedView>(page);
            ReportInstalled();
            if (IAppInfo* app = GetAppInfo()) {
                app->Refresh();
                installedPath_ = app->GetInstalledPath();
            }
            finished->applicationPath = installedPath_;
            break;
        }
        default:
            break;
    }
    currentPage_ = page;
    currentView_ = pages_[page].get();
    return true;
}

void MainWindow::ReportInstalled() {
    const InstallerState& state = GetInstallerState();
    ::ReportInstalled(GetLoggerServer(), state.isFirstInstall, state.isReinstall, OwnPackageName());
}

void MainWindow::EndWithTheSession() {
    ShowWindow(hwnd, SW_HIDE);
    ReleasePagesAndSkin();
    EndInstallerWithTheSession();
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closing is not possible while the setup is fetched or run.
            if (currentPage_ == PAGE_PROGRESS) return 0;
            break;
        case MSG_SHOW_PAGE:
            ShowPage(static_cast<int>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 0;
        case MSG_PROGRESS_TICK:
        case MSG_SETUP_FAILED:
            // The runner's news before the page acts on it (a failure opens
            // a modal dialog): the setup program started or ended.
            UpdateShutdownBlock();
            break;
        case WM_QUERYENDSESSION:
            // Ending the session now would kill the setup program
            // mid-install: not yet (the system shows the reason).
            UpdateShutdownBlock();
            return shutdownBlocked_ ? FALSE : TRUE;
        case WM_ENDSESSION:
            if (wParam) EndWithTheSession();
            return 0;
        default:
            break;
    }
    if (!currentView_) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_PAINT && !firstPaintTold_) StartMark("paint begins");
    const LRESULT result = currentView_->HandleMessage(message, wParam, lParam);
    if (message == WM_PAINT && !firstPaintTold_) {
        // For a debugger timing the start (tools/bench); it carries no data.
        firstPaintTold_ = true;
        OutputDebugStringW(L"first paint");
    }
    return result;
}
