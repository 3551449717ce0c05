#include "app/single_instance.h"

#include <cwchar>

#include "app/messages.h"

const wchar_t kInstanceMutexName[] = L"BrisolPkg-Event-4E1D7A30-B85C-4F29-A6E3-0C9B21D58F74";
const wchar_t kMainWindowClass[] = L"BrisolPkg-Window-4E1D7A30-B85C-4F29-A6E3-0C9B21D58F74";

namespace {

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
    wchar_t className[260] = {};
    GetClassNameW(window, className, 259);
    if (std::wcscmp(className, kMainWindowClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

bool ClaimSingleInstance(HANDLE* mutex) {
    *mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (*mutex) CloseHandle(*mutex);
    *mutex = nullptr;
    HWND first = nullptr;
    EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&first));
    if (!first) return false;
    // Windows refuses SetForegroundWindow to a process in the background
    // unless the foreground process (this one, just started by the user)
    // lets it have the foreground first.
    DWORD firstProcess = 0;
    if (GetWindowThreadProcessId(first, &firstProcess) && firstProcess) AllowSetForegroundWindow(firstProcess);
    PostMessageW(first, MSG_ACTIVATE_INSTANCE, 0, 0);
    return false;
}
