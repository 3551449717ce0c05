// How the downloader splits a file into ranges.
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

