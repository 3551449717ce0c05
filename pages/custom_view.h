// The custom install page: the install path with its browse link, the space
// needed and free, the user-experience programme box and "开始安装".
#pragma once

#include <string>

#include "pages/page_dialogs.h"
#include "pages/page_view.h"

class CEditResource;

class CCustomeView : public CPageView {
public:
    CCustomeView(HWND host, IResourceMgr* skin);
    bool UpdateStates(int target, unsigned message) override;
    // Takes a typed or chosen folder when it is a valid install path.
    void SetInstallPath(const std::wstring& path);

    enum WidgetId {
        ID_BACK = 1, ID_BROWSE = 2, ID_START = 3, ID_CLOSE = 4, ID_EDIT = 5,
        ID_NEEDED = 6, ID_FREE = 7, ID_WARNING = 8, ID_PLAN = 9, ID_HEADING = 13,
    };

    std::wstring installPath;
    // Until a path has been set the start button stays as it is.
    bool enoughSpace = true;
    bool joinPlan = true;
    bool appendProductFolder = true;

private:
    void OnClick(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPress(int index, const IBaseResource* widget) override;
    bool Clickable(const IBaseResource& widget) const override;
    void Browse();
    void HideEdit();
    // The start button and the warning follow enoughSpace; true on change.
    bool SyncSpaceWarning();

    CEditResource* edit_ = nullptr;
    CancelConfirmation cancel_{L"CustomeChildCloseWnd", 2, L"自定义安装"};
};
