// The HTTP/1.x requests the installer speaks over CTCPClient: HEAD, the
// HTTP/1.0 GET, and a request the caller built. Each request runs on a
// fresh connection that the server is asked to close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/tcp_client.h"

// The construction step of every client: the resolver setting from the
// network fallbacks record, then the own resolver at the record's fallback
// server (the build's without a record) when the
// system cannot resolve host (reported once per process). Throws when even
// the fallback fails.
void ResolveWithDnsFallback(CTCPClient& client, const std::string& host, uint16_t port);

// Bodies read into memory are small (a package answer is a few KiB); a
// length up to 4 GiB would exhaust a 32-bit process first.
constexpr size_t kDefaultMemoryBodyLimit = 1024 * 1024;

class CTCPHttp : public CTCPClient {
public:
    CTCPHttp(const std::string& host, uint16_t port);
    ~CTCPHttp() override;

    // The Host line is left out when host is empty. Both return the
    // response's Content-Length (0 when absent).
    int64_t Head(const std::string& host, const std::string& path, std::vector<std::string>* lines,
                 std::string* status);
    int64_t SendGet(const std::string& host, const std::string& path, std::vector<std::string>* lines,
                    std::string* status);
    // The body of a "200" answer with a Content-Length, else empty.
    std::string Get(const std::string& path, const std::string& host);
    // Sends request unchanged; the body of Content-Length bytes, whatever
    // the status.
    std::string SendRequest(const std::string& request);

    // The header of the real answer (interim "100 Continue" ones skipped),
    // all of it within two receive time-outs.
    int64_t ReadResponseHeader(std::vector<std::string>* lines, std::string* status);
    // A body into memory, all of it within two receive time-outs. Throws
    // "Bad content length" for a length below 0 or above the memory limit.
    std::string ReadBody(int64_t length);

    // The largest body Get, SendRequest and ReadBody take into memory.
    void SetMemoryBodyLimit(size_t bytes) { memoryBodyLimit_ = bytes; }
    size_t memoryBodyLimit() const { return memoryBodyLimit_; }

private:
    size_t memoryBodyLimit_ = kDefaultMemoryBodyLimit;
};
