// The network fallbacks that turned out to work, shared by every client of
// the run so that each later connection starts with what worked: the proxy
// learnt by a connect retry and the resolver learnt by a name lookup. The
// record is part of the process-wide settings; the program publishes it
// here when it makes the settings and withdraws it before freeing them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mutex.h"

class ILoggerServer;

struct NetworkFallbacks {
    NetworkFallbacks();

    // The five fields below are read and written under lock only.
    int proxyType = 0;  // 0 none, 1 HTTP proxy
    std::string proxyHost;
    uint16_t proxyPort = 0;
    int resolverMode = 0;  // 0 system resolver, 1 own UDP resolver
    std::string dnsServer;
    // Where the network fallbacks that worked are reported; none, no report.
    ILoggerServer* logger = nullptr;
    CXMutex lock;
    // Where a name the system cannot resolve is asked: the build's setting
    // unless whoever made the record points it elsewhere before any client
    // runs. Copied with the resolver setting, under lock.
    std::string fallbackDnsServer;
};

// Makes fallbacks the record every client reads, or none for null. Waits
// for every SharedStateUse to end, so once it has withdrawn a record no
// client reaches that record any more.
void PublishNetworkFallbacks(NetworkFallbacks* fallbacks);

// Worker threads reach the record (and, through the network reports, the
// logger) only inside a SharedStateUse, and ask for the record anew each
// time. The quit path withdraws the record, waiting for those inside, and
// later ones find none, so a worker left behind in a system call at quit
// touches nothing that is being destroyed. Not nested: one at a time per
// thread.
class SharedStateUse {
public:
    SharedStateUse();
    ~SharedStateUse();
    SharedStateUse(const SharedStateUse&) = delete;
    SharedStateUse& operator=(const SharedStateUse&) = delete;

    // The record; null when there is none (not made yet, or withdrawn).
    NetworkFallbacks* settings() const { return settings_; }

private:
    NetworkFallbacks* settings_;
};
