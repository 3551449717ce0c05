// Child program of the work-folder tests. It has a work folder like the
// installer; it writes the folder's path (UTF-8) into OUTFILE, then waits
// until RELEASEFILE exists (at most 60 s) and ends. With a third argument
// it writes its error mode (SetErrorMode's flags, decimal) into that file.
#include <windows.h>

#include <fstream>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    if (argc > 3) {
        // Reading the mode sets it: put it back at once.
        const UINT mode = SetErrorMode(0);
        SetErrorMode(mode);
        std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << mode;
    }
    {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << WideToUtf8(GetWorkFolder());
    }
    for (int i = 0; i < 6000 && !FileExists(argv[2]); ++i) Sleep(10);
    return GetWorkFolder().empty() ? 1 : 0;
}
