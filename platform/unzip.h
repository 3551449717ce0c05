// Unpacking the embedded zip archives into a folder (minizip).
#pragma once

#include <string>

// 0 when every entry was written, -1 otherwise; stops at the first entry
// that fails. Entries are written into folder itself; a name that is not
// a plain file name (IsPlainZipEntryName) fails. Each file is replaced as
// a whole (written beside it under an unpredictable name with CREATE_NEW,
// refusing links, then moved into place); one that already holds the
// entry's bytes is not written again.
int UnzipToFolder(const std::wstring& folder, const std::wstring& archive);
// Tries every entry; a failed one is passed over.
void UnzipAllToFolder(const std::wstring& folder, const std::wstring& archive);
// The same from an archive held in memory (an embedded resource), which
// nobody else can change while it is read.
void UnzipAllToFolder(const std::wstring& folder, const std::string& archiveBytes);
// SHA-256 of one entry's uncompressed bytes; empty when it cannot be read.
std::string ZipEntrySha256(const std::wstring& archive, const std::string& entryName);
std::string ZipEntrySha256(const std::string& archiveBytes, const std::string& entryName);
// One entry's uncompressed bytes from an archive held in memory; empty when
// it cannot be read whole (its CRC-32 checked).
std::string ZipEntryBytes(const std::string& archiveBytes, const std::string& entryName);
