#include "app/global_settings.h"

#include <new>

#include "app/installer_state.h"

bool CreateGlobalSettings() {
    InstallerState& state = GetInstallerState();
    if (state.settings == nullptr) {
        state.settings = new (std::nothrow) GlobalSettings();
        if (state.settings == nullptr) return false;
        // Published whole: a worker asking for the record sees none or
        // this one.
        PublishNetworkFallbacks(state.settings);
        PublishUiScale(state.settings);
    }
    return true;
}

void DestroyGlobalSettings() {
    PublishNetworkFallbacks(nullptr);
    PublishUiScale(nullptr);
    InstallerState& state = GetInstallerState();
    delete state.settings;
    state.settings = nullptr;
}
