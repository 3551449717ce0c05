// Child program of the process tests:
//   exit N        ends with exit code N
//   sleep MS N    sleeps MS milliseconds, then ends with N
//   show          ends with the show command it was started with (100: none)
//   startup       ends with StartupFieldsGiven() of its start-up record
#include <windows.h>

#include <cwchar>

#include "startup_fields.h"

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"exit") == 0) {
        return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    }
    if (argc >= 4 && std::wcscmp(argv[1], L"sleep") == 0) {
        Sleep(std::wcstoul(argv[2], nullptr, 10));
        return static_cast<int>(std::wcstoul(argv[3], nullptr, 10));
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"show") == 0) {
        STARTUPINFOW startup{};
        GetStartupInfoW(&startup);
        return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : 100;
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"startup") == 0) return static_cast<int>(StartupFieldsGiven());
    return 255;
}
