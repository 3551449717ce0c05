// Whether a host can be reached at all: one direct TCP connection, bounded
// in time and abortable, used while the package information is awaited.
#pragma once

#include <cstdint>
#include <string>

#include "net/tcp_client.h"

// Resolves host with the system resolver (asked twice), then connects
// directly to host:port, trying twice, both attempts within waitMs in all;
// closes the connection again and reports whether one was made. No proxy
// and no own resolver. client is the caller's so that another thread can
// Abort it, which ends the probe at once. Never throws.
bool ProbeConnect(CTCPClient& client, const std::string& host, uint16_t port, int waitMs);
