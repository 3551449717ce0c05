// Opening and creating files and folders without following links that
// another program planted on the way. The elevated installer writes under
// the user's own folders, which a program running with the user's rights
// can change at any moment: a hard link, a reparse point or a folder that
// resolves elsewhere is refused instead of written through.
#pragma once

#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

// CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT. Refuses (an invalid handle,
// the last error set) a reparse point, a file whose link count is not 1, or
// a handle whose final path is not the path asked for. With CREATE_NEW it
// never opens an existing file. A folder is opened with
// FILE_FLAG_BACKUP_SEMANTICS in flags.
UniqueFileHandle OpenFileNoLinks(const std::wstring& path, DWORD access, DWORD share,
                                 DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Creates the missing folders along the path; refuses (false) when any
// folder on the way is a reparse point or its final path differs.
bool CreateFoldersNoLinks(const std::wstring& folder);

// folder + stem + "." + 16 random hex digits + ".part": a name nobody can
// prepare beforehand, for files created with CREATE_NEW. Empty when the
// system has no random numbers.
std::wstring UnpredictableFileName(const std::wstring& folder, const std::wstring& stem);

// Writes bytes to a new file of an unpredictable name in folder, then moves
// it over folder + name: whoever reads the name sees the old file or the new
// one, never half of one, even when this process is killed at any moment.
// The move is made through the handle the file was written by, while the
// checked folder is held open without delete sharing (so it cannot be
// renamed or replaced by a link meanwhile): no other file is ever moved.
// False (nothing left behind) on failure.
bool ReplaceFileContents(const std::wstring& folder, const std::wstring& name, const std::string& bytes);

// ReplaceFileContents for several files of one folder, which is checked and
// held once, for as long as the writer lives.
class FolderWriter {
public:
    explicit FolderWriter(const std::wstring& folder);
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    bool ReplaceFileContents(const std::wstring& name, const std::string& bytes);

private:
    const std::wstring folder_;
    const UniqueFileHandle held_;
};

// Deletes the file handle was opened on (with DELETE access), wherever its
// name is now (SetFileInformationByHandle, FileDispositionInfo).
bool DeleteOpenedFile(HANDLE file);

// Gives the file handle was opened on (with DELETE access) the full path
// destination, replacing a file there (FileRenameInfo).
bool RenameOpenedFile(HANDLE file, const std::wstring& destination);

// Deletes what is at path, checked by handle first: the name is opened
// (a link itself, never its target) and deleted through that handle only
// when its final path is path, so a folder link planted on the way after
// an earlier check never turns it into a delete elsewhere. True when
// nothing is left at path.
bool DeleteFileNoLinks(const std::wstring& path);

// The final path of an open handle as a plain DOS path ("C:\a\b"), or a UNC
// path ("\\server\share\a"); empty on failure.
std::wstring FinalPathOf(HANDLE handle);

// True when the final path of handle is path (made full first): nothing on
// the way, and not the object itself, is a link to elsewhere.
bool IsOpenedAt(HANDLE handle, const std::wstring& path);

// True when both paths name the same place letter for letter, ignoring
// case, the "\\?\" prefix, "/" for "\" and a trailing separator.
bool SamePath(const std::wstring& a, const std::wstring& b);
