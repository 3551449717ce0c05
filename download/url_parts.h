// The parts of an http URL as the download engine uses them, and where a
// redirect's Location value points. No Win32 here: URLs come from the
// package server and from redirects, so this is also fuzzed natively.
#pragma once

#include <cstdint>
#include <string>

struct UrlParts {
    std::string host;
    uint16_t port = 80;
    std::string path;  // starts with "/", keeps any query text
};

// Splits at "/" (empty pieces dropped): the scheme piece is not examined,
// the second piece is host[:port], the rest is the path. Throws "invalid
// url" (fewer than three pieces) or "invalid host" (more than one colon).
UrlParts SplitUrl(const std::string& url);

// The URL a Location value names: itself when it begins with "http",
// joined to host and port when it begins with "/", itself otherwise.
std::string RedirectTarget(const std::string& location, const std::string& host, uint16_t port);
