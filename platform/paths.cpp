#include "platform/paths.h"

#include <shlobj.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/private_folder.h"
#include "platform/safe_file.h"
#include "platform/strings.h"

namespace {

bool Stat64(const std::wstring& path, struct _stat64* info) {
    return !path.empty() && _wstat64(path.c_str(), info) == 0;
}

// GetFullPathNameW with its file part; false when it fails.
bool FullPathOf(const std::wstring& path, std::wstring* full, size_t* filePart) {
    if (path.empty()) return false;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::vector<wchar_t> buffer(n + 1, L'\0');
    wchar_t* part = nullptr;
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &part);
    if (n == 0 || n >= buffer.size()) return false;
    full->assign(buffer.data(), n);
    *filePart = part ? static_cast<size_t>(part - buffer.data()) : full->size();
    return true;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    id.high = info.nFileIndexHigh;
    id.low = info.nFileIndexLow;
    return id;
}

// The file or folder at path itself, never what a link there points to.
// Held without FILE_SHARE_DELETE: while the handle is open nobody can
// rename or delete it, so the path keeps naming it.
UniqueFileHandle OpenItself(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
    UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
    if (handle && !GetFileInformationByHandle(handle.get(), info)) handle.reset();
    // Some file systems show a link to a folder only by where the handle
    // ends up: count that as a link too.
    if (handle && !IsOpenedAt(handle.get(), path)) info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return handle;
}

bool DeleteTree(const std::wstring& path, const FileId* expected);

// A link is removed itself; what it points to is not ours.
void RemoveEntry(const FileFinder& entry) {
    const std::wstring path = EntryPath(&entry);
    if (entry.data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
    } else if (EntryIsDirectory(&entry)) {
        DeleteTree(path, nullptr);
    } else {
        DeleteFileW(path.c_str());
    }
}

bool DeleteTree(const std::wstring& path, const FileId* expected) {
    if (path.empty()) return false;
    BY_HANDLE_FILE_INFORMATION info;
    UniqueFileHandle itself = OpenItself(path, &info);
    if (!itself) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (expected && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY && IdOf(info) == *expected)) {
        return false;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        itself.reset();
        return DeleteFileW(path.c_str()) != FALSE;  // removes this name only
    }
    if (FileFinderPtr finder = FindFirstEntry(path, L"*")) {
        do {
            RemoveEntry(*finder);
        } while (NextEntry(finder.get()));
    }
    itself.reset();
    // A link put here after the handle closed is removed itself (a folder
    // is removed only when empty).
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

}  // namespace

bool FileExists(const std::wstring& path) {
    struct _stat64 info;
    return Stat64(path, &info) && (info.st_mode & _S_IFDIR) == 0;
}

bool DirectoryExists(const std::wstring& path) {
    if (path.empty()) return false;
    std::wstring probe = path;
    if (probe.back() != L'/' && probe.back() != L'\\') probe += L'/';
    probe += L'.';
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
    } else {
        CloseHandle(h);
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(probe.c_str(), GetFileExInfoStandard, &attributes)) return false;
    return (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectoryTree(const std::wstring& path) {
    const auto pieces = SplitWide(path, L"\\/");
    std::wstring prefix;
    for (size_t i = 0; i < pieces.size(); ++i) {
        prefix += pieces[i];
        prefix += L'/';
        if (i == 0) continue;  // the drive
        if (!CreateDirectoryW(prefix.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) break;
        }
    }
    return DirectoryExists(path);
}

bool DeleteFilePath(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool DeleteDirectoryTree(const std::wstring& path) { return DeleteTree(path, nullptr); }

bool DeleteDirectoryTree(const std::wstring& path, const FileId& expected) {
    return DeleteTree(path, &expected);
}

bool DeleteTreeAtReboot(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    bool registered = true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (FileFinderPtr finder = FindFirstEntry(path, L"*")) {
            do {
                // A link is registered itself, as a file is.
                registered = DeleteTreeAtReboot(EntryPath(finder.get())) && registered;
            } while (NextEntry(finder.get()));
        }
    }
    // Windows deletes in the order registered: the folder after its entries.
    return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) && registered;
}

bool FolderIdOf(const std::wstring& path, FileId* id) {
    BY_HANDLE_FILE_INFORMATION info;
    UniqueFileHandle folder = OpenItself(path, &info);
    if (!folder || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    *id = IdOf(info);
    return true;
}

std::wstring DirectoryOfPath(const std::wstring& path) {
    std::wstring full;
    size_t filePart = 0;
    if (!FullPathOf(path, &full, &filePart)) return {};
    return full.substr(0, filePart);
}

std::wstring FileNameOfPath(const std::wstring& path) {
    std::wstring full;
    size_t filePart = 0;
    if (!FullPathOf(path, &full, &filePart)) return {};
    return full.substr(filePart);
}

int64_t FileSizeOf(const std::wstring& path) {
    struct _stat64 info;
    return Stat64(path, &info) ? static_cast<int64_t>(info.st_size) : 0;
}

std::wstring VolumeRootOfPath(const std::wstring& path) {
    const auto pieces = SplitWide(path, L"\\");
    if (pieces.empty() || pieces.front().size() != 2 || pieces.front()[1] != L':') return {};
    const std::wstring driveRoot = pieces.front() + L"\\";
    // A volume mounted on a folder (D:\Data\Disk2\) is its own volume,
    // not the drive letter's.
    std::vector<wchar_t> buffer(path.size() + MAX_PATH, L'\0');
    if (!GetVolumePathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()))) return driveRoot;
    const std::wstring volume = WithTrailingSlash(buffer.data());
    if (volume.size() < driveRoot.size() || _wcsnicmp(volume.c_str(), driveRoot.c_str(), driveRoot.size()) != 0) {
        return driveRoot;
    }
    return volume;
}

uint64_t FreeSpaceOfPath(const std::wstring& path) {
    const std::wstring volume = VolumeRootOfPath(path);
    if (volume.empty()) return 0;
    const UINT type = GetDriveTypeW(volume.c_str());
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) return 0;
    // Asked for the path itself, as far as it exists (a folder not made yet
    // is asked through its nearest existing parent): quotas and mounted
    // folders make that differ from the volume root's figure.
    std::wstring folder = WithTrailingSlash(path);
    ULARGE_INTEGER available;
    while (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        if (folder.size() <= volume.size()) return 0;
        folder = DirectoryOfPath(folder.substr(0, folder.size() - 1));
        if (folder.size() < volume.size()) folder = volume;
    }
    return available.QuadPart;
}

std::wstring GetCacheFolder() {
    // A function-local static: the work folder's static initialiser may
    // call this before other globals of this file are constructed.
    static std::wstring cacheFolder;
    if (!cacheFolder.empty()) return cacheFolder;
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE)) return {};
    const std::wstring path = WithTrailingSlash(buffer) + L"BrisolPkg\\";
    // The user's own folder: a link planted at it (or above it) would have
    // the elevated installer write into the link's target.
    if (!CreateFoldersNoLinks(path)) return {};
    cacheFolder = path;
    return cacheFolder;
}

std::vector<std::wstring> VolumeMountPaths(const std::wstring& volumeName) {
    std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
    DWORD needed = 0;
    while (!GetVolumePathNamesForVolumeNameW(volumeName.c_str(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_MORE_DATA || needed <= buffer.size()) return {};
        buffer.assign(needed, L'\0');
    }
    std::vector<std::wstring> paths;
    for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) paths.emplace_back(p);
    return paths;
}

bool SystemVolumeFlags(const std::wstring& root, DWORD* flags) {
    return GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, flags, nullptr, 0) != FALSE;
}

bool KeepsSecurityDescriptors(const std::wstring& path, VolumeFlagsLookup lookup) {
    const std::wstring root = VolumeRootOfPath(path);
    DWORD flags = 0;
    return !root.empty() && lookup(root, &flags) && (flags & FILE_PERSISTENT_ACLS) != 0;
}

std::wstring ChooseInstallRoot(VolumeFlagsLookup lookup) {
    std::vector<std::wstring> mountPaths;
    wchar_t name[MAX_PATH + 1] = {};
    {
        UniqueFindVolume find(FindFirstVolumeW(name, MAX_PATH));
        if (find) {
            do {
                const std::wstring volume = name;
                if (volume.size() > 4 && volume.compare(0, 4, L"\\\\?\\") == 0 &&
                    volume.back() == L'\\') {
                    for (auto& path : VolumeMountPaths(volume)) mountPaths.push_back(path);
                }
            } while (FindNextVolumeW(find.get(), name, MAX_PATH));
        }
    }

    uint64_t best = 0;
    std::wstring result;
    for (const auto& mountPath : mountPaths) {
        // Only fixed disks: a removable volume (a USB stick, a card reader,
        // maybe without its medium) is neither touched nor chosen.
        if (GetDriveTypeW(mountPath.c_str()) != DRIVE_FIXED) continue;
        // Nor is a volume whose descriptors mean nothing (FAT, exFAT).
        if (!KeepsSecurityDescriptors(mountPath, lookup)) continue;
        const uint64_t free = FreeSpaceOfPath(mountPath);
        if (free <= best) continue;
        // A volume on which the folder cannot be made is passed over.
        // A probe made here is deleted only while it is still the folder
        // made (by its id): a link put in its place is left alone.
        const std::wstring probe = mountPath + L"BrisolPkg";
        FileId made;
        const bool writable = CreatePrivateFolder(probe, &made);
        if (writable || FolderIdOf(probe, &made)) {
            best = free;
            result = mountPath;
            if (writable) DeleteDirectoryTree(probe, made);
        }
    }
    if (result.empty()) result = GetCacheFolder();
    if (result.empty()) {
        wchar_t windows[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, windows))) {
            const auto pieces = SplitWide(windows, L"\\");
            if (!pieces.empty()) result = pieces.front() + L"\\";
        }
    }
    return result;
}

std::wstring ChooseWorkFolderRoot(VolumeFlagsLookup lookup) {
    const std::wstring root = ChooseInstallRoot(lookup);
    return !root.empty() && KeepsSecurityDescriptors(root, lookup) ? root : std::wstring();
}

double GetDpiScale(HDC dc) {
    const double ratio = static_cast<double>(GetDeviceCaps(dc, DESKTOPHORZRES)) /
                         static_cast<double>(GetDeviceCaps(dc, HORZRES));
    if (ratio - 1.0 < 1e-8 && 1.0 - ratio < 1e-8) {
        return GetDeviceCaps(dc, LOGPIXELSX) / 0.96 / 100.0;
    }
    return ratio;
}

FileFinderPtr FindFirstEntry(const std::wstring& folder, const std::wstring& pattern) {
    auto finder = std::make_unique<FileFinder>();
    finder->folder = WithTrailingSlash(folder);
    finder->handle.reset(FindFirstFileW((finder->folder + pattern).c_str(), &finder->data));
    if (!finder->handle) return nullptr;
    for (int skipped = 0; skipped < 2; ++skipped) {
        const std::wstring name = finder->data.cFileName;
        if (name != L"." && name != L"..") break;
        if (!FindNextFileW(finder->handle.get(), &finder->data)) return nullptr;
    }
    return finder;
}

bool NextEntry(FileFinder* finder) {
    return finder && finder->handle && FindNextFileW(finder->handle.get(), &finder->data);
}

bool EntryIsDirectory(const FileFinder* finder) {
    return finder && (finder->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring EntryPath(const FileFinder* finder) {
    return finder ? finder->folder + finder->data.cFileName : std::wstring();
}

void CloseFinder(FileFinderPtr& finder) { finder.reset(); }
