// Child program of the DLL planting tests: loads system DLLs by bare name
// the way Windows' own components do later in a run. "fallback" first
// takes the start-up path of a Windows 7 without SetDefaultDllDirectories
// (the look-up finds nothing); "plain" does nothing first. Exit code: 0,
// or 3 when after the fallback a DLL of the list that the system folder
// holds is not loaded from there.
#include <windows.h>

#include <string>

#include "platform/system_dlls.h"

namespace {

SetDefaultDllDirectoriesFn Missing() { return nullptr; }

bool LoadedFromSystemFolder(const wchar_t* name) {
    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring expected = std::wstring(system, n) + L"\\" + name;
    if (GetFileAttributesW(expected.c_str()) == INVALID_FILE_ATTRIBUTES) return true;  // not on this system
    HMODULE module = GetModuleHandleW(name);
    wchar_t path[MAX_PATH] = {};
    return module && GetModuleFileNameW(module, path, MAX_PATH) > 0 &&
           CompareStringOrdinal(path, -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const bool fallback = std::wstring(argv[1]) == L"fallback";
    if (fallback) RestrictDllSearchToSystemFolder(&Missing);
    for (int i = 2; i < argc; ++i) LoadLibraryW(argv[i]);
    if (fallback) {
        for (const wchar_t* const* name = kLaterLoadedDlls; *name; ++name) {
            if (!LoadedFromSystemFolder(*name)) return 3;
        }
    }
    return 0;
}
