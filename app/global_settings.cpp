#include "app/global_settings.h"

#include <windows.h>

#include <new>

#include "app/installer_state.h"

namespace {

// Shared by the users of the record, exclusive for its making and ending.
SRWLOCK g_recordUse = SRWLOCK_INIT;

}  // namespace

InstallerState& GetInstallerState() {
    static InstallerState state;
    return state;
}

bool CreateGlobalSettings() {
    InstallerState& state = GetInstallerState();
    AcquireSRWLockExclusive(&g_recordUse);
    if (state.settings == nullptr) state.settings = new (std::nothrow) GlobalSettings();
    const bool made = state.settings != nullptr;
    ReleaseSRWLockExclusive(&g_recordUse);
    return made;
}

void DestroyGlobalSettings() {
    InstallerState& state = GetInstallerState();
    AcquireSRWLockExclusive(&g_recordUse);
    delete state.settings;
    state.settings = nullptr;
    ReleaseSRWLockExclusive(&g_recordUse);
}

SharedStateUse::SharedStateUse() {
    AcquireSRWLockShared(&g_recordUse);
    settings_ = GetInstallerState().settings;
}

SharedStateUse::~SharedStateUse() { ReleaseSRWLockShared(&g_recordUse); }
