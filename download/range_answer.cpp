#include "download/range_answer.h"

#include <cstring>
#include <vector>

#include "download/header_lines.h"
#include "platform/strings.h"

namespace {

bool ParsePosition(const std::string& text, int64_t* value) {
    const std::string digits = TrimLeftChars(text, " ");
    if (digits.empty() || digits.size() > 18) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    *value = ParseInt64(digits);
    return true;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

}  // namespace

int64_t FindHeaderEnd(const char* data, size_t size) {
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) return static_cast<int64_t>(i + 4);
    }
    return -1;
}

bool ParseContentRange(const std::string& value, int64_t* first, int64_t* last) {
    const std::string text = TrimLeftChars(value, " \t");
    if (text.size() < 6) return false;
    for (size_t i = 0; i < 5; ++i) {
        const char c = text[i];
        if ((c | 0x20) != "bytes"[i]) return false;
    }
    const std::string range = TrimLeftChars(text.substr(5), " \t");
    const size_t dash = range.find('-');
    const size_t slash = range.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
    if (!ParsePosition(TrimRight(range.substr(0, dash)), first)) return false;
    if (!ParsePosition(TrimRight(range.substr(dash + 1, slash - dash - 1)), last)) return false;
    return *first <= *last;
}

RangeAnswer ReadRangeAnswer(const std::string& header, int64_t next) {
    RangeAnswer answer;
    const std::vector<std::string> lines = SplitNarrow(header, "\r\n");
    if (lines.empty() || lines[0].size() < 12 || lines[0].compare(0, 5, "HTTP/") != 0) return answer;
    answer.status = static_cast<int>(ParseInt64(lines[0].substr(9, 3)));
    if (answer.status >= 300 && answer.status <= 399) {
        if (FindHeader(lines, "Location", &answer.location) && !answer.location.empty()) {
            answer.kind = RangeAnswer::kRedirect;
        }
        return answer;
    }
    if (HasTransferCoding(lines)) return answer;
    if (answer.status == 200) {
        std::string length;
        if (FindHeader(lines, "Content-Length", &length) && ParsePosition(TrimRight(length), &answer.wholeLength)) {
            answer.validator = ValidatorOf(lines);
        } else {
            answer.wholeLength = -1;
        }
    }
    if (answer.status == 200 && next == 0) {
        answer.kind = RangeAnswer::kBody;
        return answer;
    }
    std::string value;
    int64_t first = 0, last = 0;
    if (answer.status == 206 && FindHeader(lines, "Content-Range", &value) &&
        ParseContentRange(value, &first, &last) && first == next) {
        answer.kind = RangeAnswer::kBody;
    }
    return answer;
}
