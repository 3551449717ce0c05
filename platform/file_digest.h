// MD5 digest of a file on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// 32 lower-case hex digits; empty when the file cannot be opened, is empty,
// or cannot be read to its end.
std::string FileMd5Hex(const std::wstring& path);
// The same of a file open for reading, read from its start; the handle's
// position moves.
std::string FileMd5HexOfHandle(void* file);
// Reads a file open for reading from its start to the end its size gives,
// handing each piece to take: the count of bytes read, -1 when the file
// cannot be read to that end or take refuses a piece. The handle's
// position moves.
int64_t ReadOpenFileFromStart(void* file, const std::function<bool(const unsigned char*, unsigned long)>& take);
