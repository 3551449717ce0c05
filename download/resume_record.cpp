#include "download/resume_record.h"

#include "platform/strings.h"

namespace {

const char kFirstLine[] = "brisol-resume 1";
constexpr size_t kMaxRanges = 64;

bool IsPlainValue(const std::string& value) {
    return !value.empty() && value.find_first_of("\r\n") == std::string::npos;
}

bool IsMd5(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A decimal number of at most 18 digits, nothing else.
bool ParseNumber(const std::string& text, int64_t* value) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *value = ParseInt64(text);
    return true;
}

bool IsConsistent(const ResumeRecord& record) {
    if (!IsMd5(record.md5) || record.length <= 0 || !IsPlainValue(record.url) || !IsPlainValue(record.validator) ||
        record.ranges.empty() || record.ranges.size() > kMaxRanges) {
        return false;
    }
    int64_t expected = 0;
    for (const ResumeRange& range : record.ranges) {
        if (range.first != expected || range.last < range.first || range.next < range.first ||
            range.next > range.last + 1) {
            return false;
        }
        expected = range.last + 1;
    }
    return expected == record.length;
}

}  // namespace

std::string FormatResumeRecord(const ResumeRecord& given) {
    // An empty range (a file shorter than the number of ranges) has nothing
    // to resume.
    ResumeRecord record = given;
    record.ranges.clear();
    for (const ResumeRange& range : given.ranges) {
        if (range.last >= range.first) record.ranges.push_back(range);
    }
    if (!IsConsistent(record)) return std::string();
    std::string text = std::string(kFirstLine) + "\n";
    text += "md5 " + record.md5 + "\n";
    text += "length " + FormatInt64(record.length) + "\n";
    text += "url " + record.url + "\n";
    text += "validator " + record.validator + "\n";
    for (const ResumeRange& range : record.ranges) {
        text += "range " + FormatInt64(range.first) + " " + FormatInt64(range.next) + " " + FormatInt64(range.last) +
                "\n";
    }
    return text;
}

bool ParseResumeRecord(const std::string& text, ResumeRecord* record) {
    ResumeRecord parsed;
    // A record cut short (a torn write) lacks its last line break.
    if (text.empty() || text.back() != '\n') return false;
    const std::vector<std::string> lines = SplitNarrow(text, "\n");
    if (lines.empty() || lines[0] != kFirstLine) return false;
    bool md5 = false, length = false, url = false, validator = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        if (key == "md5" && !md5) {
            parsed.md5 = value;
            md5 = true;
        } else if (key == "length" && !length) {
            if (!ParseNumber(value, &parsed.length)) return false;
            length = true;
        } else if (key == "url" && !url) {
            parsed.url = value;
            url = true;
        } else if (key == "validator" && !validator) {
            parsed.validator = value;
            validator = true;
        } else if (key == "range") {
            const std::vector<std::string> numbers = SplitNarrow(value, " ");
            ResumeRange range;
            if (numbers.size() != 3 || !ParseNumber(numbers[0], &range.first) ||
                !ParseNumber(numbers[1], &range.next) || !ParseNumber(numbers[2], &range.last)) {
                return false;
            }
            parsed.ranges.push_back(range);
        } else {
            return false;
        }
    }
    if (!md5 || !length || !url || !validator || !IsConsistent(parsed)) return false;
    *record = parsed;
    return true;
}

int64_t WrittenBytes(const ResumeRecord& record) {
    int64_t written = 0;
    for (const ResumeRange& range : record.ranges) written += range.next - range.first;
    return written;
}
