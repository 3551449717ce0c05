// The process-wide installer state: the program's instance and
// single-instance mutex, whether this run installs first or reinstalls
// (which the pages report), and the settings record the program made.
#pragma once

#include <windows.h>

struct GlobalSettings;

struct InstallerState {
    HINSTANCE instance = nullptr;
    bool isFirstInstall = true;
    bool isReinstall = false;
    HANDLE instanceMutex = nullptr;
    GlobalSettings* settings = nullptr;
};

InstallerState& GetInstallerState();
