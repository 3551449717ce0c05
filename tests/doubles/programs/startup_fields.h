// Which fields of a process's start-up record its parent filled in beyond
// the size, the flags and the show command, as bits of an exit code.
#pragma once

#include <windows.h>

enum StartupField : DWORD {
    kStartupReserved2 = 1,      // cbReserved2/lpReserved2: the C runtime's handle table
    kStartupPosition = 2,       // dwX, dwY
    kStartupSize = 4,           // dwXSize, dwYSize
    kStartupCountChars = 8,     // dwXCountChars, dwYCountChars
    kStartupFillAttribute = 16,
    kStartupFlags = 32,         // flags other than STARTF_USESHOWWINDOW
};

inline DWORD StartupFieldsGiven() {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    DWORD given = 0;
    if (startup.cbReserved2 != 0 || startup.lpReserved2 != nullptr) given |= kStartupReserved2;
    if (startup.dwX != 0 || startup.dwY != 0) given |= kStartupPosition;
    if (startup.dwXSize != 0 || startup.dwYSize != 0) given |= kStartupSize;
    if (startup.dwXCountChars != 0 || startup.dwYCountChars != 0) given |= kStartupCountChars;
    if (startup.dwFillAttribute != 0) given |= kStartupFillAttribute;
    if ((startup.dwFlags & ~static_cast<DWORD>(STARTF_USESHOWWINDOW)) != 0) given |= kStartupFlags;
    return given;
}
