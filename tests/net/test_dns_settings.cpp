// The own resolver's settings of the fallback suite: its fallback server
// is a loopback fixture. Linked in place of net/dns_settings.cpp.
#include "net/dns_settings.h"

const char* DnsFallbackServer() { return BRISOL_TEST_DNS_FALLBACK_SERVER; }
uint16_t DnsServerPort() { return 53; }
