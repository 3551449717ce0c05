#include "platform/system_dlls.h"

#include <delayimp.h>

namespace {

// Full path of a system DLL; false when it does not fit.
bool SystemPathOf(const wchar_t* fileName, wchar_t (&path)[MAX_PATH]) {
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    const size_t length = lstrlenW(fileName);
    if (n == 0 || n + 1 + length >= MAX_PATH) return false;
    path[n] = L'\\';
    lstrcpynW(path + n + 1, fileName, static_cast<int>(MAX_PATH - n - 1));
    return true;
}

// The delay-load helper asks before it loads a DLL by its bare name: the
// system folder's copy is handed to it instead.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
    wchar_t name[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, info->szDll, -1, name, MAX_PATH) == 0) return nullptr;
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(name));
}

}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    wchar_t path[MAX_PATH];
    if (!SystemPathOf(fileName, path)) return nullptr;
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void LoadDelayedDllsFromSystemFolder() { __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder; }

void RestrictDllSearchToSystemFolder() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDllDirectories = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    LoadDelayedDllsFromSystemFolder();
}
