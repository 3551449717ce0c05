#include "download/ini_text.h"

#include <cstddef>
#include <vector>

namespace {

std::wstring Trimmed(const std::wstring& s) {
    const size_t first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The section's name when line is a section header, else empty.
bool SectionHeader(const std::wstring& line, std::wstring* name) {
    const std::wstring t = Trimmed(line);
    if (t.size() < 2 || t.front() != L'[') return false;
    const size_t close = t.find(L']');
    if (close == std::wstring::npos) return false;
    *name = Trimmed(t.substr(1, close - 1));
    return true;
}

}  // namespace

std::wstring SetIniValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value) {
    std::vector<std::wstring> lines = Lines(text);
    const std::wstring entry = key + L"=" + value;
    bool inSection = false;
    size_t sectionEnd = std::wstring::npos;  // where a new key goes
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::wstring name;
        if (SectionHeader(lines[i], &name)) {
            if (inSection) break;
            inSection = SameName(name, section);
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        const size_t equals = lines[i].find(L'=');
        if (equals != std::wstring::npos && SameName(Trimmed(lines[i].substr(0, equals)), key)) {
            lines[i] = entry;
            done = true;
        } else if (!Trimmed(lines[i]).empty()) {
            sectionEnd = i + 1;
        }
    }
    if (!done) {
        if (sectionEnd == std::wstring::npos) {
            lines.push_back(L"[" + section + L"]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
    std::wstring out;
    for (const std::wstring& line : lines) out += line + L"\r\n";
    return out;
}
