#include "platform/shell_open.h"

#include <shellapi.h>

bool OpenWithShell(const std::wstring& target, int show) {
    if (target.empty()) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = show;
    // hInstApp carries the old ShellExecute code; only the return value
    // says whether the shell succeeded.
    return ShellExecuteExW(&info) != FALSE;
}
