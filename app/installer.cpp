#include "app/installer.h"

#include <winsock2.h>
#include <ole2.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "app/global_settings.h"
#include "app/installer_state.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/single_instance.h"
#include "app/start_facts.h"
#include "download/download_cache.h"
#include "package/app_info.h"
#include "package/pkg_info.h"
#include "pages/page_builder.h"
#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/proc_address.h"
#include "platform/safe_file.h"
#include "platform/start_mark.h"
#include "platform/system_info.h"
#include "platform/work_folder.h"
#include "telemetry/logger_server.h"
#include "telemetry/run_reports.h"

namespace {

// The manifest declares the DPI awareness, as Microsoft asks; the call is
// only the fallback for a process that started unaware all the same (an
// outside manifest or a compatibility setting in its place).
void MakeDpiAware() {
    HMODULE user32 = LoadLibraryW(L"user32");
    if (!user32) return;
    using DpiAwareFn = BOOL(WINAPI*)();
    auto isAware = ProcAddress<DpiAwareFn>(user32, "IsProcessDPIAware");
    if (isAware && isAware()) return;
    auto makeAware = ProcAddress<DpiAwareFn>(user32, "SetProcessDPIAware");
    if (makeAware) makeAware();
}

// The UI thread is a single-threaded apartment for the whole run: the
// folder dialog (BIF_NEWDIALOGSTYLE) and ShellExecuteExW need one, and OLE
// (drag and drop, the clipboard of the edit field) the OLE form of it.
class OleApartment {
public:
    OleApartment() : entered_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleApartment() {
        if (entered_) OleUninitialize();
    }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;

private:
    bool entered_;
};

// The skin's file work and the first page's background, on workers from
// here on while the start is reported and the window made; none when they
// cannot start (the window's skin then does all of it).
std::unique_ptr<SkinPreparation> StartSkinPreparation() {
    try {
        return std::make_unique<SkinPreparation>(GetWorkFolder(), std::vector<std::wstring>{kPageBackgroundPicture});
    } catch (...) {
        LogCurrentFailure("skin ahead");
        return nullptr;
    }
}

bool ProductIsInstalled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

void FindParent(StartFacts* facts) {
    DWORD parent = 0;
    if (!GetParentProcessId(GetCurrentProcessId(), &parent)) return;
    std::wstring path;
    if (!GetProcessImagePath(parent, &path) || path.empty()) return;
    facts->parentImagePath = path;
    facts->parentAppName = FileNamePart(WideToUtf8(path));
}

// Writes the parent's path into config.ini as launch_appname while the
// start goes on: opening the download cache checks the digest of a
// remembered setup program, and a profile write is slow. Nothing reads the
// value back; the write has ended before the window is shown, and on every
// way out.
class LaunchAppNameWriter {
public:
    explicit LaunchAppNameWriter(const std::wstring& path) {
        if (path.empty()) return;
        auto write = [path] {
            try {
                GetDownloadCache().SetLaunchAppName(path);
            } catch (...) {
                LogCurrentFailure("launch app name");
            }
        };
        try {
            thread_ = std::thread(write);
        } catch (...) {
            write();  // no thread: here and now
        }
    }
    ~LaunchAppNameWriter() { Join(); }
    LaunchAppNameWriter(const LaunchAppNameWriter&) = delete;
    LaunchAppNameWriter& operator=(const LaunchAppNameWriter&) = delete;

    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

int32_t DownloadTimeOf(CFileStream& ownFile) {
    int64_t created = 0, accessed = 0, written = 0;
    if (!ownFile.GetTimes(&created, &accessed, &written)) return 0;
    return DownloadTimeSeconds(created, written);
}

// Networking, the package worker and the cache folder; a failure here
// does not stop the run.
void PrepareNetworkAndCache(ILoggerServer* logger) {
    try {
        WSADATA wsa;
        // 2.2: getaddrinfo and IPv6 sockets.
        WSAStartup(MAKEWORD(2, 2), &wsa);
        SetPkgInfoLogger(logger);
        if (!GetPkgInfo()) throw "Get package information error";
        const std::wstring cache = GetCacheFolder();
        if (!cache.empty()) CreateFoldersNoLinks(cache + L"TELMAR\\");
    } catch (...) {
        LogCurrentFailure("network and cache");
    }
}

void RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What follows the message loop, on every way out.
void FinishRun() {
    // The package worker ends before the settings and the logger it may use.
    StopPkgInfoWorker();
    ReportQuit(GetLoggerServer());
    DestroyGlobalSettings();
    InstallerState& state = GetInstallerState();
    if (state.instanceMutex) {
        CloseHandle(state.instanceMutex);
        state.instanceMutex = nullptr;
    }
}

}  // namespace

int RunInstaller(HINSTANCE instance) {
    StartMark("our first code");
    InstallerState& state = GetInstallerState();
    if (!ClaimSingleInstance(&state.instanceMutex)) return 0;
    // Ends after the window that takes from it.
    const std::unique_ptr<SkinPreparation> skinAhead = StartSkinPreparation();
    CreateGlobalSettings();
    // Left after the quit path, once every window of the thread is gone.
    OleApartment apartment;

    try {
        MakeDpiAware();
        // The first page's background is scaled for the window's size,
        // which follows the DPI awareness.
        if (skinAhead) skinAhead->PlaceAhead({PageBackgroundAhead(PAGE_BEGIN)});
        state.instance = instance;
        state.isFirstInstall = !ProductIsInstalled();

        StartFacts facts;
        const std::wstring programPath = ModuleFilePath();
        facts.softPackageName = SoftPackageName(WideToUtf8(programPath));
        FindParent(&facts);
        LaunchAppNameWriter launchAppName(facts.parentImagePath);
        CFileStream ownFile(CFileStream::kOpenRead, programPath);
        facts.downloadTime = DownloadTimeOf(ownFile);
        StartMark("start facts");

        // The first use of the logger server loads the SDK library.
        StartReport report;
        report.isFirstInstall = state.isFirstInstall;
        report.softPackageName = facts.softPackageName;
        report.downloadTime = facts.downloadTime;
        report.parentAppName = facts.parentAppName;
        ILoggerServer* logger = GetLoggerServer();
        ReportStart(logger, report);
        StartMark("start report");
        if (state.settings) {
            CXMutexLock lock(state.settings->lock);
            state.settings->logger = logger;
        }

        PrepareNetworkAndCache(logger);
        StartMark("network");

        auto window = std::make_unique<MainWindow>(skinAhead.get());
        launchAppName.Join();
        if (window->handle()) {
            ShowWindow(window->handle(), SW_SHOW);
            UpdateWindow(window->handle());
            StartMark("shown");
        }
        RunMessageLoop();
    } catch (...) {
        // Any failure of the steps above ends the run through the quit path.
        LogCurrentFailure("installer run");
    }
    FinishRun();
    return 0;
}

void EndInstallerWithTheSession() {
    FinishRun();
    // The process-wide objects, the work folder and the UI thread's
    // apartment go at the process's end (the main window that answers the
    // session's end still exists).
    std::exit(0);
}
