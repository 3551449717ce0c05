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

// The session ends while the installer runs: the system ends the process
// once the main window has answered, so what follows the message loop runs
// now, then the process ends (its work folder goes with it). The caller
// has destroyed the pages first. Never returns.
[[noreturn]] void EndInstallerWithTheSession();
