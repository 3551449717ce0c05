#include "platform/system_dlls.h"

#include <delayimp.h>

#include "platform/proc_address.h"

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

// Windows 7 SP1's non-known system DLLs reached by name in this program's
// runs. One that a system lacks is skipped.
const wchar_t* const kLaterLoadedDlls[] = {
    // Themes and the desktop window manager (user32, comctl32, layered windows).
    L"uxtheme.dll", L"dwmapi.dll",
    // The shell: the folder dialog, ShellExecuteW, special folders.
    L"propsys.dll", L"profapi.dll", L"userenv.dll", L"ntshrui.dll", L"cscapi.dll", L"srvcli.dll", L"slc.dll",
    L"linkinfo.dll", L"apphelp.dll", L"oleacc.dll",
    // Image codecs (GDI+, the shell).
    L"windowscodecs.dll",
    // COM's remoting helper (ole32 loads it by name on Windows 7).
    L"rpcrtremote.dll",
    // Winsock, the name resolution it asks, and the network facts.
    L"mswsock.dll", L"wshtcpip.dll", L"wship6.dll", L"dnsapi.dll", L"rasadhlp.dll", L"fwpuclnt.dll",
    L"winnsi.dll", L"dhcpcsvc.dll", L"dhcpcsvc6.dll", L"nlaapi.dll", L"napinsp.dll", L"pnrpnsp.dll",
    L"winrnr.dll", L"wshbth.dll",
    // Security descriptors, random numbers, crypto providers, SSPI.
    L"ntmarta.dll", L"cryptbase.dll", L"cryptsp.dll", L"rsaenh.dll", L"msasn1.dll", L"sspicli.dll",
    L"secur32.dll", L"gpapi.dll", L"ncrypt.dll", L"bcryptprimitives.dll",
    nullptr,
};

namespace {

SetDefaultDllDirectoriesFn LookUpSetDefaultDllDirectories() {
    return ProcAddress<SetDefaultDllDirectoriesFn>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
}

}  // namespace

void RestrictDllSearchToSystemFolder(SetDefaultDllDirectoriesFn (*lookUp)()) {
    const SetDefaultDllDirectoriesFn setDefaultDllDirectories = lookUp();
    if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Kept loaded for the life of the process, on purpose (a second
        // call only counts them up).
        for (const wchar_t* const* name = kLaterLoadedDlls; *name; ++name) LoadSystemLibrary(*name);
    }
    LoadDelayedDllsFromSystemFolder();
}

void RestrictDllSearchToSystemFolder() { RestrictDllSearchToSystemFolder(&LookUpSetDefaultDllDirectories); }
