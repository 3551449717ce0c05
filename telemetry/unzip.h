// Unpacking the embedded zip archives into a folder (minizip).
#pragma once

#include <string>

// 0 when every entry was written, -1 otherwise; stops at the first entry
// that fails. Entries are written into folder itself; a name that is not
// a plain file name (IsPlainZipEntryName) fails. Each file is replaced as
// a whole (written beside it, then moved into place); one that already
// holds the entry's bytes is not written again.
int UnzipToFolder(const std::wstring& folder, const std::wstring& archive);
// Tries every entry; a failed one is passed over.
void UnzipAllToFolder(const std::wstring& folder, const std::wstring& archive);
// SHA-256 of one entry's uncompressed bytes; empty when it cannot be read.
std::string ZipEntrySha256(const std::wstring& archive, const std::string& entryName);
