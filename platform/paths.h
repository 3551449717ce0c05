// Files, folders, the installer's folders on disk and free disk space.
// Paths are wide; no operation throws.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/path_rules.h"
#include "platform/unique_handle.h"

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
bool CreateDirectoryTree(const std::wstring& path);
bool DeleteFilePath(const std::wstring& path);

// Which file or folder an open handle names, on which volume.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileId& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};
// The id of the folder at path itself; false for a link, a file or nothing.
bool FolderIdOf(const std::wstring& path, FileId* id);

// A file path deletes the file; a missing path counts as deleted. Links
// are never followed: a link at path is refused (false, left alone), a
// link inside is removed itself, and every folder on the walk is opened
// itself and held so that it cannot be moved away meanwhile.
bool DeleteDirectoryTree(const std::wstring& path);
// The same, but only when path is still the folder with that id (the one
// this process made), never a link or another folder put in its place.
bool DeleteDirectoryTree(const std::wstring& path, const FileId& expected);
// Registers what is left of the tree at path (a file, or a folder with
// everything in it) to be deleted when Windows next starts: links and files
// first, then each folder once emptied (MOVEFILE_DELAY_UNTIL_REBOOT, which
// needs administrator rights). Links are never followed. False when an
// entry could not be registered.
bool DeleteTreeAtReboot(const std::wstring& path);
std::wstring DirectoryOfPath(const std::wstring& path);
std::wstring FileNameOfPath(const std::wstring& path);
int64_t FileSizeOf(const std::wstring& path);
// The mount path of the volume that holds path (a drive root, or the
// folder a volume is mounted on), with a trailing backslash; empty when the
// path does not begin with a drive.
std::wstring VolumeRootOfPath(const std::wstring& path);
// Bytes free to this user at path (its nearest existing folder) on a fixed
// or removable volume; 0 otherwise.
uint64_t FreeSpaceOfPath(const std::wstring& path);

// The full path of a module's file (null: this program's own); empty on
// failure. Paths longer than MAX_PATH are read whole.
std::wstring ModuleFilePath(HMODULE module = nullptr);

// The roaming application-data folder + "BrisolPkg\"; empty on failure.
std::wstring GetCacheFolder();
// Mount paths of a volume name (\\?\Volume{...}\).
std::vector<std::wstring> VolumeMountPaths(const std::wstring& volumeName);
// The file-system flags (FILE_*) of the volume mounted at root, from
// GetVolumeInformationW; false when they cannot be read.
using VolumeFlagsLookup = bool (*)(const std::wstring& root, DWORD* flags);
bool SystemVolumeFlags(const std::wstring& root, DWORD* flags);
// Whether the volume that holds path keeps and enforces security
// descriptors (FILE_PERSISTENT_ACLS: NTFS and ReFS do). On FAT and exFAT a
// private folder's descriptor means nothing: any user may change what the
// elevated installer later reads there. False when the flags are unknown.
bool KeepsSecurityDescriptors(const std::wstring& path, VolumeFlagsLookup lookup = SystemVolumeFlags);
// The writable mount path of a fixed volume that keeps security
// descriptors, with the most free space; the cache folder or the system
// drive's root when there is none. Removable volumes and volumes without
// descriptors are passed over without being touched.
std::wstring ChooseInstallRoot(VolumeFlagsLookup lookup = SystemVolumeFlags);
// ChooseInstallRoot for the work folder: empty unless the root's volume
// keeps security descriptors (the fallbacks are not chosen by that rule).
std::wstring ChooseWorkFolderRoot(VolumeFlagsLookup lookup = SystemVolumeFlags);
double GetDpiScale(HDC dc);

// One folder enumeration in progress; "." and ".." are skipped. The find
// handle is closed when the finder goes away.
struct FileFinder {
    std::wstring folder;  // with a trailing backslash
    UniqueResource<FindFileTraits> handle;
    WIN32_FIND_DATAW data{};
};
using FileFinderPtr = std::unique_ptr<FileFinder>;

// None when the folder cannot be enumerated or holds nothing.
FileFinderPtr FindFirstEntry(const std::wstring& folder, const std::wstring& pattern);
bool NextEntry(FileFinder* finder);
bool EntryIsDirectory(const FileFinder* finder);
std::wstring EntryPath(const FileFinder* finder);
void CloseFinder(FileFinderPtr& finder);
