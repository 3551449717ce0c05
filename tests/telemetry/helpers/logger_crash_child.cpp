// Loads the logger from an archive into a folder, points the library at a
// loopback collector and crashes, so that the library's crash report runs.
//   logger_crash_child ARCHIVE FOLDER PORT (FOLDER without its trailing backslash)
#include <windows.h>

#include <string>

#include "telemetry/c_logger_server.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    static CLoggerServer* logger = new CLoggerServer(argv[1], std::wstring(argv[2]) + L"\\");
    if (!logger->hasCore()) return 3;
    auto setHost = reinterpret_cast<zelSetHostInfo_t>(
        reinterpret_cast<void*>(GetProcAddress(logger->sdkModule(), "zelSetHostInfo")));
    if (!setHost || setHost("127.0.0.1", _wtoi(argv[3])) != 0) return 4;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 5;
}
