// The own UDP resolver: one A (or AAAA) query to one server, one bounded wait.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

#include "net/dns_message.h"

// The reply wait of one query.
constexpr unsigned long kDnsReplyWaitMs = 3000;

// Asks server (dotted IPv4; null, empty or not dotted: the machine's DNS
// servers, else the public list) for the A records of name. 0 when at
// least one address arrived, else -1. Never throws.
int DnsQueryA(DnsResult* result, const char* server, const char* name);
// The same for type (kDnsTypeA or kDnsTypeAAAA): 0 when at least one
// address of that type arrived, 1 when the server's reply held none, -1
// when no reply came (or nothing could be sent).
int DnsQuery(DnsResult* result, const char* server, const char* name, uint16_t type);

// The machine's DNS servers in the system's order.
void GetSystemDnsServers(std::vector<std::string>* servers);

// Windows reports an ICMP port-unreachable for a datagram a UDP socket sent
// as WSAECONNRESET on the socket's next receive, which would end the wait
// for a reply that may still come. Switches that report off
// (SIO_UDP_CONNRESET); false when the system refused the control.
bool DisableUdpConnReset(SOCKET s);
