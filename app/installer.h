// The installer's run from start to quit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// What the installer learns about itself at start, for the start report.
struct StartFacts {
    std::string softPackageName;  // UTF-8
    std::wstring parentImagePath;
    std::string parentAppName;  // UTF-8
    int32_t downloadTime = 0;
};

// The whole run; always 0, also for a second instance.
int RunInstaller(HINSTANCE instance);
