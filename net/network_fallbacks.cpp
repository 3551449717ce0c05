#include "net/network_fallbacks.h"

#include <windows.h>

#include "build_settings.h"

namespace {

// Shared by the users of the record, exclusive for its publishing.
SRWLOCK g_recordUse = SRWLOCK_INIT;
NetworkFallbacks* g_record = nullptr;

}  // namespace

NetworkFallbacks::NetworkFallbacks() : fallbackDnsServer(settings::kDnsFallbackServer) {}

void PublishNetworkFallbacks(NetworkFallbacks* fallbacks) {
    AcquireSRWLockExclusive(&g_recordUse);
    g_record = fallbacks;
    ReleaseSRWLockExclusive(&g_recordUse);
}

SharedStateUse::SharedStateUse() {
    AcquireSRWLockShared(&g_recordUse);
    settings_ = g_record;
}

SharedStateUse::~SharedStateUse() { ReleaseSRWLockShared(&g_recordUse); }
