#include "app/global_settings.h"

#include <new>

#include "app/installer_state.h"

InstallerState& GetInstallerState() {
    static InstallerState state;
    return state;
}

bool CreateGlobalSettings() {
    InstallerState& state = GetInstallerState();
    if (state.settings == nullptr) state.settings = new (std::nothrow) GlobalSettings();
    return state.settings != nullptr;
}

void DestroyGlobalSettings() {
    InstallerState& state = GetInstallerState();
    delete state.settings;
    state.settings = nullptr;
}
