// A network fallback that has just worked becomes the process-wide default
// in the network fallbacks record and is reported as "vNetworkCheck", once
// per process for each kind.
#pragma once

#include <string>

#include "net/network_fallbacks.h"
#include "net/proxy_list.h"

// The proxy setting (type 0 when the retry went direct) that worked.
void ReportProxyCheck(const ProxySetting& setting, NetworkFallbacks* settings);
// The resolver mode and DNS server that worked.
void ReportDnsCheck(int resolverMode, const std::string& dnsServer, NetworkFallbacks* settings);
