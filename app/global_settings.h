// Values the UI and the network client share for the whole run: UI scale
// factors, and the network fallbacks that turned out to work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mutex.h"

struct GlobalSettings {
    double uiScale = 1.0;
    double displayFactor = 1.0;
    // The five network fields below are read and written under lock only.
    int proxyType = 0;  // 0 none, 1 HTTP proxy
    std::string proxyHost;
    uint16_t proxyPort = 0;
    int resolverMode = 0;  // 0 system resolver, 1 own UDP resolver
    std::string dnsServer;
    CXMutex lock;
};

// Makes the record InstallerState.settings points to; true when it exists.
bool CreateGlobalSettings();
void DestroyGlobalSettings();
