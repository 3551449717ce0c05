#include "net/tcp_http.h"

#include <algorithm>

#include "build_settings.h"
#include "net/http_message.h"
#include "net/network_check.h"
#include "net/network_fallbacks.h"
#include "platform/failure_reason.h"

namespace {

// The body grows with what arrives, so a peer that announces a large body
// and sends little costs little memory.
constexpr size_t kBodyChunkBytes = 64 * 1024;
// A header, and a body read into memory, each arrive within this many
// receive time-outs in all: a peer that trickles a byte now and then
// meets every single time-out and must still not hold us for minutes.
constexpr int kOverallTimeouts = 2;
// Interim answers skipped before the real one.
constexpr int kMaxInterimAnswers = 4;

int OverallMs(int recvTimeoutMs) { return recvTimeoutMs < 0 ? -1 : recvTimeoutMs * kOverallTimeouts; }

}  // namespace

void ResolveWithDnsFallback(CTCPClient& client, const std::string& host, uint16_t port) {
    std::string fallbackServer = settings::kDnsFallbackServer;
    {
        SharedStateUse use;
        if (NetworkFallbacks* settings = use.settings()) {
            CXMutexLock lock(settings->lock);
            client.SetResolver(settings->resolverMode, settings->dnsServer);
            fallbackServer = settings->fallbackDnsServer;
        }
    }
    try {
        client.Resolve(host, port);
        return;
    } catch (...) {
        // The own resolver is asked next; its failure throws on.
        LogCurrentFailure("system lookup");
    }
    client.SetResolver(1, fallbackServer);
    client.Resolve(host, port);
    // The record is asked for anew: the lookups may have outlasted the run.
    SharedStateUse use;
    ReportDnsCheck(client.resolverMode(), client.dnsServer(), use.settings());
}

CTCPHttp::CTCPHttp(const std::string& host, uint16_t port) { ResolveWithDnsFallback(*this, host, port); }

CTCPHttp::~CTCPHttp() = default;

int64_t CTCPHttp::Head(const std::string& host, const std::string& path, std::vector<std::string>* lines,
                       std::string* status) {
    Connect();
    SendAll(BuildHeadRequest(host, path));
    return ReadResponseHeader(lines, status);
}

int64_t CTCPHttp::SendGet(const std::string& host, const std::string& path,
                          std::vector<std::string>* lines, std::string* status) {
    Connect();
    SendAll(BuildGetRequest(host, path));
    return ReadResponseHeader(lines, status);
}

std::string CTCPHttp::Get(const std::string& path, const std::string& host) {
    std::vector<std::string> lines;
    std::string status;
    const int64_t length = SendGet(host, path, &lines, &status);
    if (status != "200" || length == 0) return std::string();
    return ReadBody(length);
}

std::string CTCPHttp::SendRequest(const std::string& request) {
    Connect();
    SendAll(request);
    std::vector<std::string> lines;
    std::string status;
    const int64_t length = ReadResponseHeader(&lines, &status);
    if (length == 0) return std::string();
    return ReadBody(length);
}

int64_t CTCPHttp::ReadResponseHeader(std::vector<std::string>* lines, std::string* status) {
    const ULONGLONG deadline = DeadlineAfter(OverallMs(recvTimeoutMs()));
    std::string statusText;
    for (int interim = 0;; ++interim) {
        // What has arrived is looked at first and only the header's own bytes
        // are taken: one receive per segment, not per byte, and the body
        // stays in the stream.
        ResponseHeaderCollector collector;
        char seen[kMaxResponseHeaderBytes];
        for (bool complete = false; !complete;) {
            const size_t count = PeekBefore(seen, sizeof seen, deadline);
            size_t header = 0;
            while (header < count && !complete) complete = collector.Add(seen[header++]);
            RecvExactBefore(seen, header, deadline);
        }
        const int64_t length = ParseResponseHeader(collector.text(), lines, &statusText);
        // "100 Continue" and its kind: the real answer follows.
        if (!IsInterimStatus(statusText) || interim == kMaxInterimAnswers) {
            if (status) *status = statusText;
            return length;
        }
    }
}

std::string CTCPHttp::ReadBody(int64_t length) {
    if (!IsReadableBodyLength(length) || static_cast<uint64_t>(length) > memoryBodyLimit_) {
        throw "Bad content length";
    }
    const ULONGLONG deadline = DeadlineAfter(OverallMs(recvTimeoutMs()));
    const size_t total = static_cast<size_t>(length);
    std::string body;
    while (body.size() < total) {
        const size_t start = body.size();
        const size_t chunk = std::min(kBodyChunkBytes, total - start);
        body.resize(start + chunk);
        RecvExactBefore(&body[start], chunk, deadline);
    }
    return body;
}
