// The range worker's reading of the response to its ranged GET. No Win32 here: these bytes come from the
// network, so this is also fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A response header larger than this is not waited for: the attempt ends.
constexpr size_t kMaxRangeHeaderBytes = 16 * 1024;

// The count of bytes up to and including the first CR LF CR LF of data;
// -1 when it has not arrived yet.
int64_t FindHeaderEnd(const char* data, size_t size);

struct RangeAnswer {
    enum Kind {
        kRedirect,  // follow location, then try again
        kBody,      // the bytes after the header are the range from next
        kRefused,   // anything else: the attempt ends like a broken connection
    };
    Kind kind = kRefused;
    int status = 0;
    std::string location;  // kRedirect: the first Location value
    // A 200 (the whole file, the range ignored or the If-Range validator
    // not matched): its Content-Length, else -1; and its validator.
    int64_t wholeLength = -1;
    std::string validator;
};

// header: the text up to and including the blank line. A body is taken
// only from a 206 whose Content-Range starts at next, or from a 200 when
// the request asked from byte 0 (rangeStart == next == 0). A redirect
// without a Location is refused, and so is any answer with a transfer
// coding (its body is chunk framing around the bytes, never written).
RangeAnswer ReadRangeAnswer(const std::string& header, int64_t next);

// "bytes a-b/total" (unit without regard to case, blanks allowed): the
// first and last byte positions; false when it is not of that form.
bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last);
