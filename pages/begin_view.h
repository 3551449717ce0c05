// The begin page: logo, warning, "立即安装", the agreement box with its link,
// and the link to the custom install page.
#pragma once

#include "pages/page_dialogs.h"
#include "pages/page_view.h"

class CBeginView : public CPageView {
public:
    CBeginView(HWND host, IResourceMgr* skin);
    bool UpdateStates(int target, unsigned message) override;
    // Enough room on the install path's volume: the install button's state.
    void SetInstallAllowed(bool allowed);

    enum WidgetId {
        ID_CLOSE = 2, ID_INSTALL = 3, ID_CUSTOM = 4, ID_AGREEMENT = 5, ID_CHECKBOX = 6, ID_HINT = 7,
        ID_TITLE = 8, ID_WARNING = 11,
    };

    bool agreementAccepted = true;
    bool installAllowed = true;

private:
    void OnClick(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool Clickable(const IBaseResource& widget) const override;
    CancelConfirmation cancel_{L"BeginChildCloseWnd", 1, L"立即安装"};
};
