// The parts of an http or https URL as the download engine uses them, and
// where a redirect's Location value points. No Win32 here: URLs come from the
// package server and from redirects, so this is also fuzzed natively.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct UrlParts {
    std::string host;
    uint16_t port = 80;  // 443 for https when the URL names none
    std::string path;    // starts with "/", keeps any query text
    bool secure = false;  // https: TLS, and never plain HTTP instead
};

// True for a URL whose scheme is https (in any case).
bool IsHttpsUrl(const std::string& url);

// Splits at "/" (empty pieces dropped): the scheme piece only tells https
// from anything else, the second piece is host[:port] or [v6][:port] (the
// host kept without its brackets), the rest is the path. Throws "invalid
// url" (fewer than three pieces) or "invalid host" (more than one colon
// outside brackets, or a malformed bracketed host).
UrlParts SplitUrl(const std::string& url);

// SplitUrl for the workers, which cannot go on without the URL: a URL it
// refuses is handed with SplitUrl's reason to refused (the caller's
// report), then "init url failed" is thrown.
using UrlRefusedReport = std::function<void(const char* reason)>;
UrlParts ParseUrl(const std::string& url, UrlRefusedReport refused);

// The URL a Location value names: itself when it begins with "http",
// joined to host (in brackets when IPv6) and port (https when secure) when
// it begins with "/",
// itself otherwise.
std::string RedirectTarget(const std::string& location, const std::string& host, uint16_t port,
                           bool secure = false);

// A redirect from https to anything but https, which is never followed.
bool IsDowngrade(bool fromSecure, const std::string& target);
