// Where the own resolver sends its queries: build settings
// (BRISOL_DNS_FALLBACK_SERVER, BRISOL_DNS_PORT). The network suites link
// their own definitions that point at a loopback fixture.
#pragma once

#include <cstdint>

// The server the TCP client falls back to when the system cannot resolve.
const char* DnsFallbackServer();
// The UDP port every query goes to.
uint16_t DnsServerPort();
