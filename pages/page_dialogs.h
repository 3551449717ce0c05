// How the pages run their dialogs: the modal loop keeps what must not be
// lost meanwhile, and the cancel confirmation of the begin and custom pages.
#pragma once

#include <windows.h>

#include "ui/base_window.h"

class IBaseView;

// RunModalDialog over the main window; a second start's activation and the
// runner's failure reports that arrive meanwhile are handled afterwards.
bool RunPageDialog(HWND host, IBaseWindow& dialog, UINT resultMessage);

// The close flow of a page: brings an open confirmation forward, or runs one
// (context 1 begin, 2 custom); on "确认" reports "pCancelInstall" with
// windowsName, hides the main window and ends the installer.
class CancelConfirmation {
public:
    CancelConfirmation(const wchar_t* className, int context, const wchar_t* windowsName)
        : className_(className), context_(context), windowsName_(windowsName) {}
    void Run(IBaseView& page);

private:
    const wchar_t* className_;
    int context_;
    const wchar_t* windowsName_;
    HWND open_ = nullptr;
};
