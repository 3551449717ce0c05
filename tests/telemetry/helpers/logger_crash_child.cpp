// Loads the logger from an archive into a folder, points the library at a
// loopback collector and crashes, so that the library's crash report runs.
//   logger_crash_child ARCHIVE FOLDER PORT [held] (FOLDER without its trailing backslash)
// With "held", another thread is inside the logger when the crash comes,
// and stays there: it writes a record while a third thread holds the
// outbox file's mutex and never lets go.
#include <windows.h>

#include <string>

#include "telemetry/c_logger_server.h"
#include "zel/outbox.h"

namespace {

DWORD WINAPI HoldOutbox(void* name) {
    // The library made the mutex already: it is taken by a wait, not by
    // asking for initial ownership.
    WaitForSingleObject(CreateMutexW(nullptr, FALSE, static_cast<const wchar_t*>(name)), INFINITE);
    Sleep(INFINITE);
    return 0;
}

DWORD WINAPI WriteBigRecord(void* logger) {
    // More than the queue holds: the commit writes the outbox itself.
    static_cast<CLoggerServer*>(logger)->WriteActionRecord("held", "held", std::string(20 * 1024, 'h'));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && !(argc == 5 && std::wstring(argv[4]) == L"held")) return 2;
    static CLoggerServer* logger = new CLoggerServer(argv[1], std::wstring(argv[2]) + L"\\");
    if (!logger->hasCore()) return 3;
    auto setHost = reinterpret_cast<zelSetHostInfo_t>(
        reinterpret_cast<void*>(GetProcAddress(logger->sdkModule(), "zelSetHostInfo")));
    if (!setHost || setHost("127.0.0.1", _wtoi(argv[3])) != 0) return 4;
    if (argc == 5) {
        static const std::wstring mutexName = zel::OutboxMutexName(std::wstring(argv[2]) + L"\\");
        CloseHandle(CreateThread(nullptr, 0, HoldOutbox, const_cast<wchar_t*>(mutexName.c_str()), 0, nullptr));
        Sleep(200);
        CloseHandle(CreateThread(nullptr, 0, WriteBigRecord, logger, 0, nullptr));
        Sleep(300);
    }
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 5;
}
