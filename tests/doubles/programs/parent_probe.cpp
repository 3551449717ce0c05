// Child program of the system-information tests: writes its parent's
// process id and image path (UTF-8), one per line, into the file it is given.
#include <windows.h>

#include <fstream>

#include "platform/encoding.h"
#include "platform/system_info.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    DWORD parent = 0;
    std::wstring path;
    const bool found = GetParentProcessId(GetCurrentProcessId(), &parent);
    const bool named = found && GetProcessImagePath(parent, &path);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << (found ? parent : 0) << "\n" << (named ? WideToUtf8(path) : "") << "\n";
    return found && named ? 0 : 1;
}
