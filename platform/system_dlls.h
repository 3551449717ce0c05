// DLLs come from the system folder only. A program run from a download
// folder must not load a DLL of a system name planted beside it: the
// system DLLs that are not known DLLs are delay-loaded (cmake/DelayLoad.cmake)
// and loaded here by their full path, and every other load searches the
// system folder only. No C++ runtime is needed here.
#pragma once

#include <windows.h>

// The system folder's copy of a DLL (a file name like L"psapi.dll"), by its
// full path; null when it is missing.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// Makes this module's delay-loaded DLLs load from the system folder by
// their full path. A library calls this for itself (each module has its
// own delay-load helper); it changes nothing for the rest of the process.
void LoadDelayedDllsFromSystemFolder();

// First thing a program does (before the first delay-loaded call):
// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where the system
// has it (looked up at run time), then LoadDelayedDllsFromSystemFolder.
// Windows 7 without KB2533623 lacks the call: then every system DLL that
// Windows' own components load by bare name later on (kLaterLoadedDlls) is
// loaded now by its full path. Windows takes a loaded module of the same
// name for any later load by name and searches no folder, so the program's
// own folder (usually Downloads) is not searched for them.
void RestrictDllSearchToSystemFolder();

// The same with the look-up of SetDefaultDllDirectories given (a test
// passes one that finds nothing, as on that Windows 7).
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
void RestrictDllSearchToSystemFolder(SetDefaultDllDirectoriesFn (*lookUp)());

// System DLLs, not on the known-DLL list, that the shell, user32, GDI+,
// COM, Winsock and the crypto functions load by name while the program
// runs; the list ends with a null.
extern const wchar_t* const kLaterLoadedDlls[];
