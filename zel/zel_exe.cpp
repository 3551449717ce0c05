// Zel.exe, the library's companion program: shows the outbox that Zel.dll
// keeps in this program's folder, or delivers it to a collector now (for
// a machine where the installer ran while the collector was unreachable).
//   Zel.exe show
//   Zel.exe send HOST PORT PATH
// Exit code 0 on success, 1 when the collector could not be reached or the
// library beside it does not load, 2 for a wrong command line.
// The work is the library's (zelCompanionMain); this program only loads
// the Zel.dll of its own folder, so it carries no copy of that code.
#include <windows.h>

#include "platform/proc_address.h"
#include "platform/system_dlls.h"
#include "zel/zel_api.h"

int wmain(int argc, wchar_t** argv) {
    // It lies in the user's folder: DLLs from the system folder only.
    RestrictDllSearchToSystemFolder();
    // Its own path in a fixed buffer, not ModuleFilePath: the launcher
    // links no text library and the paths module's folder logic.
    wchar_t path[MAX_PATH + 8] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\') --name;
    lstrcpyW(name, L"Zel.dll");
    // By its full path; with the default folders restricted above, the
    // library's own imports come from the system folder.
    HMODULE library = LoadLibraryW(path);
    if (!library) return 1;
    auto run = ProcAddress<zelCompanionMain_t>(library, "zelCompanionMain");
    return run ? run(argc, argv) : 1;
}
