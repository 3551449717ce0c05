// The library's folder lies among the user's own folders, which a program
// running with the user's rights may change while the library runs
// elevated: its files are opened only inside a folder held open.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

// Opens folder (with a trailing backslash) so that it can be neither renamed
// nor deleted while the handle is open; null for a link or a folder that
// resolves elsewhere.
HANDLE HoldFolder(const std::wstring& folder);
// CreateFileW that never follows a link: refuses (INVALID_HANDLE_VALUE) a
// reparse point, a folder, a file with more than one name and a file whose
// final path is not path (a folder on the way swapped for a link). A file
// made with CREATE_NEW is opened with DELETE access too, so that a caller
// can delete it through its handle.
HANDLE OpenFileInHeldFolder(const std::wstring& path, DWORD access, DWORD share, DWORD disposition);

// Folder of a module (trailing backslash), in its long form.
std::wstring ModuleFolder(HMODULE module);

}  // namespace zel
