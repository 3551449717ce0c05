// Stands in for what the installer opens: the prefix's http handler while a
// test wants it, and the installed product's program. Each start appends
// one line to a record file: its own file name, a tab and its first
// argument (UTF-8). The record is the file named by BRISOL_OPENED_RECORD
// when its starter passed that on; otherwise (started by the desktop
// shell, whose environment is its own) the file named in
// opened_recorder.record beside this program.
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/encoding.h"
#include "platform/paths.h"

namespace {

std::wstring RecordFile(const std::wstring& self) {
    wchar_t record[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", record, MAX_PATH)) return record;
    std::ifstream pointer((DirectoryOfPath(self) + L"opened_recorder.record").c_str(), std::ios::binary);
    std::string utf8;
    std::getline(pointer, utf8);
    std::wstring path(utf8.size(), L'\0');
    path.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &path[0],
                            static_cast<int>(path.size()))));
    return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring record = RecordFile(self);
    if (record.empty()) return 0;
    std::ofstream out(record.c_str(), std::ios::binary | std::ios::app);
    out << WideToUtf8(FileNameOfPath(self)) << '\t' << (argc > 1 ? WideToUtf8(argv[1]) : std::string()) << '\n';
    return 0;
}
