// The process-wide installer state that every other part reads.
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
