// Stands in for what the installer opens: the prefix's http handler while a
// test wants it, and the installed product's program. Each start appends
// one line to the file named by BRISOL_OPENED_RECORD: its own file name, a
// tab and its first argument (UTF-8).
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/encoding.h"
#include "platform/paths.h"

int wmain(int argc, wchar_t** argv) {
    wchar_t record[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"BRISOL_OPENED_RECORD", record, MAX_PATH)) return 0;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::ofstream out(record, std::ios::binary | std::ios::app);
    out << WideToUtf8(FileNameOfPath(self)) << '\t' << (argc > 1 ? WideToUtf8(argv[1]) : std::string()) << '\n';
    return 0;
}
