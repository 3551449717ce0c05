#include "zel/held_folder.h"

#include <algorithm>

#include "platform/paths.h"
#include "platform/safe_file.h"

namespace zel {

HANDLE HoldFolder(const std::wstring& folder) {
    // No FILE_SHARE_DELETE: while this handle is open nobody can rename or
    // delete the folder, so its path keeps naming this very folder. The
    // handle asks for FILE_LIST_DIRECTORY because an open for attributes
    // only takes no part in the sharing checks and would block nothing.
    // Without its trailing backslash: a name ending in one is resolved
    // through a link in its place.
    std::wstring name = folder;
    while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    HANDLE held = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsOpenedAt(held, folder)) {
        CloseHandle(held);
        return nullptr;
    }
    return held;
}

namespace {

// One CreateFileW, kept only when the file is a single-named plain file at
// path itself. A file this call made elsewhere (through a swapped folder) is
// deleted again through its own handle, never by name.
HANDLE OpenCheckedOnce(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    const bool creates = disposition == CREATE_NEW;
    HANDLE file = CreateFileW(path.c_str(), creates ? access | DELETE : access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1 ||
        !IsOpenedAt(file, path)) {
        if (creates) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        }
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

HANDLE OpenFileInHeldFolder(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    if (disposition != OPEN_ALWAYS) return OpenCheckedOnce(path, access, share, disposition);
    // OPEN_ALWAYS as an open of what exists, else a new file: only a file
    // made by this call is ever deleted when the check refuses it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file = OpenCheckedOnce(path, access, share, OPEN_EXISTING);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
        file = OpenCheckedOnce(path, access, share, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

std::wstring ModuleFolder(HMODULE module) {
    std::wstring folder = ModuleFilePath(module);
    // The long form: the final path of every open is compared with it.
    wchar_t longPath[MAX_PATH * 2] = {};
    const DWORD longLength = folder.empty() ? 0 : GetLongPathNameW(folder.c_str(), longPath, MAX_PATH * 2);
    if (longLength > 0 && longLength < MAX_PATH * 2) folder.assign(longPath, longLength);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace zel
