// A network fallback that has just worked becomes the process-wide default
// in GlobalSettings and is reported as "vNetworkCheck", once per process
// for each kind.
#pragma once

#include <string>

#include "net/proxy_list.h"

struct GlobalSettings;

// The proxy setting (type 0 when the retry went direct) that worked.
void ReportProxyCheck(const ProxySetting& setting, GlobalSettings* settings);
// The resolver mode and DNS server that worked.
void ReportDnsCheck(int resolverMode, const std::string& dnsServer, GlobalSettings* settings);
