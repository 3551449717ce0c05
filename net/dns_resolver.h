// The own UDP resolver: one A query to one server, one bounded wait.
#pragma once

#include <string>
#include <vector>

#include "net/dns_message.h"

// The reply wait of one query.
constexpr unsigned long kDnsReplyWaitMs = 3000;

// Asks server (dotted IPv4; null, empty or not dotted: the machine's DNS
// servers, else the public list) for the A records of name. 0 when at
// least one address arrived, else -1. Never throws.
int DnsQueryA(DnsResult* result, const char* server, const char* name);

// The machine's DNS servers in the system's order.
void GetSystemDnsServers(std::vector<std::string>* servers);
