// Values the UI and the network client share for the whole run: UI scale
// factors, and the network fallbacks that turned out to work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mutex.h"

class ILoggerServer;

struct GlobalSettings {
    double uiScale = 1.0;
    double displayFactor = 1.0;
    // The five network fields below are read and written under lock only.
    int proxyType = 0;  // 0 none, 1 HTTP proxy
    std::string proxyHost;
    uint16_t proxyPort = 0;
    int resolverMode = 0;  // 0 system resolver, 1 own UDP resolver
    std::string dnsServer;
    // Where the network fallbacks that worked are reported; none, no report.
    ILoggerServer* logger = nullptr;
    CXMutex lock;
};

// Makes the record InstallerState.settings points to; true when it exists.
bool CreateGlobalSettings();
// Waits for every SharedStateUse to end, then destroys the record.
void DestroyGlobalSettings();

// Worker threads reach the record (and, through the network reports, the
// logger) only inside a SharedStateUse, and ask for the record anew each
// time. The quit path's DestroyGlobalSettings waits for those inside and
// later ones find no record, so a worker left behind in a system call at
// quit touches nothing that is being destroyed. Not nested: one at a time
// per thread.
class SharedStateUse {
public:
    SharedStateUse();
    ~SharedStateUse();
    SharedStateUse(const SharedStateUse&) = delete;
    SharedStateUse& operator=(const SharedStateUse&) = delete;

    // The record; null when there is none (not made yet, or destroyed).
    GlobalSettings* settings() const { return settings_; }

private:
    GlobalSettings* settings_;
};
