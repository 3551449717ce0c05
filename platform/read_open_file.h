// The one loop that reads an open file whole, for the digests of files.
#pragma once

#include <cstdint>
#include <functional>

// Reads a file open for reading from its start to the end its size gives,
// handing each piece to take: the count of bytes read, -1 when the file
// cannot be read to that end or take refuses a piece. The handle's
// position moves.
int64_t ReadOpenFileFromStart(void* file, const std::function<bool(const unsigned char*, unsigned long)>& take);
