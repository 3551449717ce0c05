// MD5 digest of a file on disk.
#pragma once

#include <string>

// 32 lower-case hex digits; empty when the file cannot be opened, is empty,
// or cannot be read to its end.
std::string FileMd5Hex(const std::wstring& path);
// The same of a file open for reading, read from its start; the handle's
// position moves.
std::string FileMd5HexOfHandle(void* file);
