// The user's HTTP proxy for a URL, from the current user's Internet
// settings through WinHTTP: the choice of the script that automatic
// detection finds (WPAD) or of the configured auto-config script, or else
// the static proxy list.
#pragma once

#include <string>

#include "net/proxy_list.h"

// Sets proxyType 0, then 1 with host and port when the settings name an
// HTTP proxy for url. Never fails.
void DiscoverProxy(const std::string& url, ProxySetting* setting);
