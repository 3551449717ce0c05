// Kept alone in its object file so that a test program can link its own
// definitions instead.
#include "net/dns_settings.h"

#include "build_settings.h"

const char* DnsFallbackServer() { return settings::kDnsFallbackServer; }
uint16_t DnsServerPort() { return settings::kDnsPort; }
