#include "platform/safe_file.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/path_rules.h"
#include "platform/strings.h"

namespace {

std::wstring FullPathOf(const std::wstring& path) {
    if (path.empty()) return {};
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::vector<wchar_t> buffer(n + 1, L'\0');
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0 || n >= buffer.size()) return {};
    return std::wstring(buffer.data(), n);
}

// "\\?\C:\a\" -> "C:\a", "\\?\UNC\s\x" -> "\\s\x", "/" -> "\".
std::wstring Canonical(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        path.erase(2, 6);
    } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
        path.erase(0, 4);
    }
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// The opened object must be what the caller asked for: no reparse point,
// one name only (a second hard link means someone else can reach and
// choose the contents), and no folder link on the way (the final path).
bool IsPlainObjectAt(HANDLE handle, const std::wstring& asked) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    // A folder's count is the number of its sub-folders' ".." links on
    // some file systems; folders cannot be hard-linked.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks != 1) {
        return false;
    }
    return SamePath(FinalPathOf(handle), asked);
}

bool IsPlainFolder(const std::wstring& folder) {
    UniqueFileHandle opened = OpenFileNoLinks(
        folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info;
    if (!opened || !GetFileInformationByHandle(opened.get(), &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_DIRECTORY);
    return false;
}

// OpenFileNoLinks once the folder of a new file is known to be plain.
UniqueFileHandle OpenInCheckedFolder(const std::wstring& full, DWORD access, DWORD share, DWORD disposition,
                                     DWORD flags) {
    // Truncating before the checks would empty the target of a planted
    // link: open without truncation, check, then truncate.
    const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const DWORD openDisposition = disposition == CREATE_ALWAYS       ? OPEN_ALWAYS
                                  : disposition == TRUNCATE_EXISTING ? OPEN_EXISTING
                                                                     : disposition;
    UniqueFileHandle file(CreateFileW(full.c_str(), access, share, nullptr, openDisposition,
                                      flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return file;
    const DWORD openError = GetLastError();  // ERROR_ALREADY_EXISTS for OPEN_ALWAYS
    if (!IsPlainObjectAt(file.get(), full)) {
        file.reset();
        SetLastError(ERROR_ACCESS_DENIED);
        return file;
    }
    if (truncate && !SetEndOfFile(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        SetLastError(error);
        return file;
    }
    SetLastError(openError);
    return file;
}

}  // namespace

std::wstring FinalPathOf(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < buffer.size()) return Canonical(std::wstring(buffer.data(), n));
        buffer.assign(n + 1, L'\0');
    }
    return {};
}

bool IsOpenedAt(HANDLE handle, const std::wstring& path) {
    return SamePath(FinalPathOf(handle), FullPathOf(path));
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    const std::wstring left = Canonical(a);
    const std::wstring right = Canonical(b);
    return !left.empty() &&
           CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

UniqueFileHandle OpenFileNoLinks(const std::wstring& path, DWORD access, DWORD share,
                                 DWORD disposition, DWORD flags) {
    const std::wstring full = FullPathOf(path);
    if (full.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return UniqueFileHandle();
    }
    // A new file is made only in a plain folder, so that a folder link on
    // the way does not leave even an empty file at its target.
    if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING &&
        !IsPlainFolder(full.substr(0, full.find_last_of(L"\\/") + 1))) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
        return UniqueFileHandle();
    }
    return OpenInCheckedFolder(full, access, share, disposition, flags);
}


bool CreateFoldersNoLinks(const std::wstring& folder) {
    const std::wstring full = Canonical(FullPathOf(folder));
    if (full.size() < 3 || full[1] != L':') return false;  // a drive path only
    const auto pieces = SplitWide(full.substr(3), L"\\");
    std::wstring prefix = full.substr(0, 3);
    for (const auto& piece : pieces) {
        prefix += piece;
        if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
        // The folder made or found must itself be a plain folder at this
        // path before anything is made inside it.
        if (!IsPlainFolder(prefix)) return false;
        prefix += L'\\';
    }
    return true;
}

std::wstring UnpredictableFileName(const std::wstring& folder, const std::wstring& stem) {
    unsigned char random[8];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return {};
    }
    wchar_t hex[2 * sizeof random + 1] = {};
    for (size_t i = 0; i < sizeof random; ++i) {
        swprintf(hex + 2 * i, 3, L"%02x", random[i]);
    }
    return WithTrailingSlash(folder) + stem + L"." + hex + L".part";
}

bool DeleteOpenedFile(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool RenameOpenedFile(HANDLE file, const std::wstring& destination) {
    // The structure ends in the name; its size counts the name's bytes.
    const size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (destination.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(destination.size() * sizeof(wchar_t));
    std::copy(destination.begin(), destination.end(), rename->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(bytes)) != FALSE;
}

bool DeleteFileNoLinks(const std::wstring& path) {
    const std::wstring full = FullPathOf(path);
    if (full.empty()) return false;
    UniqueFileHandle file(CreateFileW(full.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!SamePath(FinalPathOf(file.get()), full)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteOpenedFile(file.get());
}

// Held without delete sharing: while it is open nobody can rename the
// folder or put a link in its place, so a path in it keeps naming a place
// in the folder checked here.
FolderWriter::FolderWriter(const std::wstring& folder)
    : folder_(WithTrailingSlash(folder)),
      held_(OpenFileNoLinks(folder_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS)) {}

bool FolderWriter::ReplaceFileContents(const std::wstring& name, const std::string& bytes) {
    if (!held_) return false;
    const std::wstring temporary = FullPathOf(UnpredictableFileName(folder_, name));
    if (temporary.empty()) return false;
    // The folder was checked when it was opened and is held since: the new
    // file needs no second check of its folder.
    UniqueFileHandle out = OpenInCheckedFolder(temporary, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (!out) return false;
    DWORD count = 0;
    const bool written = WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
                         count == bytes.size() && FlushFileBuffers(out.get());
    const std::wstring destination = FullPathOf(folder_ + name);
    if (!written || destination.empty() || !RenameOpenedFile(out.get(), destination)) {
        DeleteOpenedFile(out.get());
        return false;
    }
    return true;
}

bool ReplaceFileContents(const std::wstring& folder, const std::wstring& name, const std::string& bytes) {
    return FolderWriter(folder).ReplaceFileContents(name, bytes);
}
