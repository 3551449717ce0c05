#include "download/range_plan.h"

std::vector<ByteRange> SplitRanges(int64_t total, int count) {
    std::vector<ByteRange> ranges;
    if (count <= 0) return ranges;
    const int64_t chunk = total / count;
    const int64_t rest = total % count;
    for (int i = 0; i < count; ++i) {
        ByteRange range;
        range.next = i * chunk;
        range.last = range.next + chunk - 1;
        if (i == count - 1) range.last += rest;
        ranges.push_back(range);
    }
    return ranges;
}
