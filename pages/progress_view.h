// The progress page: the install banner, the "隐藏窗口" link to the
// notification area, the status line and the bar. It hosts the install
// runner and runs the failure dialogs: a retry twice, then the manual
// download or install, after which the installer ends.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "pages/page_view.h"
#include "ui/gdi_objects.h"

class CMovieResource;
class CProgressResource;
class CTextResource;

// The install runner as the progress page drives it: download, setup run
// and the percent, reported to the page's host by posted messages.
class IProgressRunner {
public:
    virtual ~IProgressRunner() = default;
    // Starts downloading and installing into installPath; false when the
    // download could not be started.
    virtual bool Start(const std::wstring& installPath, bool joinPlan) = 0;
    // Stops the periodic tick and forgets the setup process.
    virtual void Stop() = 0;
    // True once the setup program ended successfully (cleared by reading).
    virtual bool TakeFinished() = 0;
    virtual int Percent() = 0;
    virtual std::string DownloadAddress() = 0;  // for the manual download
    virtual std::wstring SetupPath() = 0;       // for the manual install
};

class CProgressView : public CPageView {
public:
    // runner may be none: then every start fails as a download failure.
    CProgressView(HWND host, IResourceMgr* skin, std::unique_ptr<IProgressRunner> runner);
    ~CProgressView() override;

    void StartDownloadAndInstall(const std::wstring& path);
    void StopInstallRunner();

    enum WidgetId { ID_HIDE = 1, ID_BAR = 2, ID_BANNER = 3, ID_STATUS = 5 };

    bool joinPlan = true;  // copied from the custom page before the start

private:
    void OnClick(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPress(int index, const IBaseResource* widget) override;
    bool Clickable(const IBaseResource& widget) const override;
    // Hides the window once its notification-area icon is there; without
    // the icon the window stays shown.
    void HideToTray();
    bool AddTrayIcon();
    void RemoveTrayIcon();
    // A new taskbar (Explorer restarted) has none of the old icons.
    void OnTaskbarCreated();
    void PauseBanner(bool paused);
    void RefreshProgress();
    void OnDownloadFailed();
    void OnSetupFailed();
    // The retry dialog (context 1 download, 2 setup).
    void RunErrorDialog(int context);
    void PrepareForDialog();

    NOTIFYICONDATAW tray_{};
    bool trayShown_ = false;
    UniqueIcon trayIcon_;
    const UINT taskbarCreated_;
    std::wstring installPath_;
    std::unique_ptr<IProgressRunner> runner_;
    CMovieResource* banner_ = nullptr;
    CProgressResource* bar_ = nullptr;
    CTextResource* status_ = nullptr;   // its id is shared with a spacer
};
