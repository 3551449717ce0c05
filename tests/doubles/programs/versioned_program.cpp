// Stands in for the installed product's program. With an argument it writes
// the ProductVersion it reads of itself (UTF-8) into that file.
#include <windows.h>

#include <fstream>

#include "package/app_info.h"
#include "platform/encoding.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 0;
    CAppInfo info;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << WideToUtf8(info.GetFileVersion(L""));
    return 0;
}
