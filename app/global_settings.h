// Values the UI and the network client share for the whole run: UI scale
// factors, and the network fallbacks that turned out to work. Each floor
// keeps its part (ui/ui_scale.h, net/network_fallbacks.h); the program
// makes the one record of both and publishes the parts to their floors.
#pragma once

#include "net/network_fallbacks.h"
#include "ui/ui_scale.h"

struct GlobalSettings : UiScaleFactors, NetworkFallbacks {};

// Makes the record InstallerState.settings points to and publishes its
// parts; true when it exists.
bool CreateGlobalSettings();
// Withdraws the parts, waiting for every SharedStateUse to end, then
// destroys the record.
void DestroyGlobalSettings();
