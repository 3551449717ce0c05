// How the downloader splits a file into ranges and compares versions.
// No Win32 here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ByteRange {
    int64_t next = 0;  // first byte position not written yet
    int64_t last = -1;  // last byte position, inclusive
    bool complete() const { return next > last; }
};

// count ranges of total / count bytes each; the last one also takes the
// rest. A file shorter than count gives empty (complete) leading ranges.
std::vector<ByteRange> SplitRanges(int64_t total, int count);

// Both dotted versions have the same number (at least one) of pieces and
// a is not older than b, comparing piece by piece from the first.
bool VersionAtLeast(const std::wstring& a, const std::wstring& b);
