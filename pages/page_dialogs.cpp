#include "pages/page_dialogs.h"

#include "pages/dialogs.h"
#include "pages/installer_state.h"
#include "pages/page_messages.h"
#include "platform/encoding.h"
#include "pages/page_reports.h"
#include "telemetry/logger_server.h"

bool RunPageDialog(HWND host, IBaseWindow& dialog, UINT resultMessage) {
    return RunModalDialog(host, dialog, resultMessage,
                          {MSG_ACTIVATE_INSTANCE, MSG_DOWNLOAD_FAILED, MSG_SETUP_FAILED});
}

void CancelConfirmation::Run(IBaseView& page) {
    HWND host = page.host;
    if (open_) {
        page.ShowActive(open_, true);
        SetWindowPos(open_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    WarnWindow dialog(host, page.skin, className_);
    dialog.view->context = context_;
    open_ = dialog.hwnd;
    const bool confirmed = RunPageDialog(host, dialog, MSG_CANCEL_CONFIRMED);
    if (confirmed) {
        ReportCancelInstall(GetLoggerServer(), GetInstallerState().isReinstall, windowsName_);
        ShowWindow(host, SW_HIDE);
        PostQuitMessage(0);
    }
    open_ = nullptr;
}
