#include "download/header_lines.h"

#include "platform/strings.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, size_t from, size_t count, const std::string& b) {
    if (count != b.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        if (Lower(a[from + i]) != Lower(b[i])) return false;
    }
    return true;
}

size_t FindNoCase(const std::string& text, const std::string& what) {
    if (what.size() > text.size()) return std::string::npos;
    for (size_t at = 0; at + what.size() <= text.size(); ++at) {
        if (EqualsNoCase(text, at, what.size(), what)) return at;
    }
    return std::string::npos;
}

// The value of the line named name without blanks on either side; empty
// when there is no such line.
std::string TrimmedValue(const std::vector<std::string>& lines, const std::string& name) {
    std::string value;
    if (!FindHeader(lines, name, &value)) return std::string();
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value;
}

bool IsToken(const std::string& value, const std::string& token) {
    return EqualsNoCase(value, 0, value.size(), token);
}

}  // namespace

bool FindHeader(const std::vector<std::string>& lines, const std::string& name, std::string* value) {
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || !EqualsNoCase(line, 0, colon, name)) continue;
        if (value) *value = TrimLeftChars(line.substr(colon + 1), " \t");
        return true;
    }
    return false;
}

std::string DispositionFileName(const std::vector<std::string>& lines) {
    std::string value;
    if (!FindHeader(lines, "Content-Disposition", &value)) return std::string();
    static const std::string kParameter = "filename=";
    const size_t at = FindNoCase(value, kParameter);
    if (at == std::string::npos) return std::string();
    const std::string rest = TrimLeftChars(value.substr(at + kParameter.size()), " \t");
    if (!rest.empty() && rest[0] == '"') {
        const size_t end = rest.find('"', 1);
        return end == std::string::npos ? std::string() : rest.substr(1, end - 1);
    }
    return rest.substr(0, rest.find_first_of("; \t\""));
}

int64_t ContentLengthOf(const std::vector<std::string>& lines) {
    std::string value;
    return FindHeader(lines, "Content-Length", &value) ? ParseInt64(value) : 0;
}

std::string ValidatorOf(const std::vector<std::string>& lines) {
    const std::string etag = TrimmedValue(lines, "ETag");
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') return etag;
    return TrimmedValue(lines, "Last-Modified");
}

bool RefusesRanges(const std::vector<std::string>& lines) { return IsToken(TrimmedValue(lines, "Accept-Ranges"), "none"); }

bool HasTransferCoding(const std::vector<std::string>& lines) {
    return FindHeader(lines, "Transfer-Encoding", nullptr) && !IsToken(TrimmedValue(lines, "Transfer-Encoding"), "identity");
}
