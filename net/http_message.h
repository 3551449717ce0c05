// The HTTP/1.x pieces of the TCP client that need no socket: the requests
// it sends and the reading of the response header. No Win32 here: the
// header bytes come from the network, so this is also fuzzed natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A response header is read up to the blank line or up to this many bytes.
constexpr size_t kMaxResponseHeaderBytes = 4096;

// host as it stands in a Host header, a CONNECT target or a URL: an IPv6
// address (it holds colons) in brackets, anything else as it is.
std::string HostForHeader(const std::string& host);

// Splits "[v6]" or "[v6]:port" into the host without brackets and the
// port text after the colon (empty when none). False for text that does
// not start with "[", an unclosed bracket, an empty bracketed host, a
// character an IPv6 address is not written with, or text after "]" that
// is not ":port".
bool SplitBracketedHost(const std::string& text, std::string* host, std::string* portText);

std::string BuildHeadRequest(const std::string& host, const std::string& path);
std::string BuildGetRequest(const std::string& host, const std::string& path);
// from and to are inclusive byte positions.
std::string BuildRangedGetRequest(const std::string& host, const std::string& path, int64_t from,
                                  int64_t to);
std::string BuildConnectRequest(const std::string& host, uint16_t port);

// Collects a response header one byte at a time and says when to stop: after
// CR LF CR LF or LF LF (lines ended by a bare LF), or once
// kMaxResponseHeaderBytes have arrived. A byte that
// breaks a started CR LF CR LF is not itself taken as a new CR.
class ResponseHeaderCollector {
public:
    // Appends byte; true when reading must stop.
    bool Add(char byte);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int matched_ = 0;  // bytes of CR LF CR LF matched so far
};

// The three characters from index 9 of the first line of at least 12.
std::string StatusOfFirstLine(const std::string& line);
// The three characters from index 9 of a reply longer than 11 characters.
std::string StatusOfLine(const std::string& line);

// A proxy's reply to CONNECT opens the tunnel when the status of its
// first receive parses as 200, whatever the protocol version and reason.
bool IsProxyAccepted(const std::string& reply);

// Splits the header text into its lines and finds the status and the
// Content-Length (0 when absent or when nothing parses).
int64_t ParseResponseHeader(const std::string& text, std::vector<std::string>* lines,
                            std::string* status);

// A body read into memory must have a length of 0 .. 4 GiB - 1.
bool IsReadableBodyLength(int64_t length);

// An interim answer ("100 Continue" and the other 1xx but "101"), which the
// real answer follows.
bool IsInterimStatus(const std::string& status);

// A proxy's reply to CONNECT is read up to its blank line (CR LF CR LF or
// LF LF) and no further: what follows belongs to the tunnel.
bool IsProxyReplyEnd(const std::string& reply);
// A CONNECT reply longer than this is refused.
constexpr size_t kMaxProxyReplyBytes = 4096;
