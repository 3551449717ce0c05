// The installer's one top-level window. It owns the five pages, shows one at
// a time and switches between them when a page posts MSG_SHOW_PAGE; every
// other message goes to the page on show. Switching is where the install
// folder's free space is checked, the progress page is started and a
// successful installation is reported.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "ui/base_view.h"
#include "ui/base_window.h"

class CInstallRunner;
class IResourceMgr;
class SkinPreparation;

class MainWindow : public IBaseWindow {
public:
    // Decides the install folder and the first page. Throws "Create ResMgr
    // error" or "Get DefaultPath error" after telling the user. The skin's
    // work made ahead comes from skinAhead, which outlives the window (none:
    // the skin does all of its work itself).
    explicit MainWindow(SkinPreparation* skinAhead);
    ~MainWindow() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // False for a page number out of range, or when the progress page was
    // refused for lack of disk space.
    bool ShowPage(int page);

    HWND handle() const { return hwnd; }

private:
    template <typename View>
    View* Page(int page);
    bool StartProgress();
    void ReportInstalled();
    // The session ends: the installer's quit path now, then the process's
    // end (the system would end it right after this message).
    [[noreturn]] void EndWithTheSession();
    void ReleasePagesAndSkin();
    // Holds the session's end back while the setup program runs (a reason
    // shown by the system), and lets it go once it ended.
    void UpdateShutdownBlock();

    std::wstring installPath_;
    int currentPage_ = -1;
    IBaseView* currentView_ = nullptr;
    std::array<std::unique_ptr<IBaseView>, 5> pages_;
    IResourceMgr* resourceManager_ = nullptr;
    std::wstring installedPath_;
    bool firstPaintTold_ = false;
    CInstallRunner* runner_ = nullptr;  // the progress page's, while it lives
    bool shutdownBlocked_ = false;
};
