#include "net/tcp_http.h"

#include <algorithm>

#include "app/global_settings.h"
#include "app/installer_state.h"
#include "net/dns_settings.h"
#include "net/http_message.h"
#include "net/network_check.h"

namespace {

// The body grows with what arrives, so a peer that announces a large body
// and sends little costs little memory.
constexpr size_t kBodyChunkBytes = 64 * 1024;

}  // namespace

void ResolveWithDnsFallback(CTCPClient& client, const std::string& host, uint16_t port) {
    GlobalSettings* settings = GetInstallerState().settings;
    if (settings != nullptr) {
        CXMutexLock lock(settings->lock);
        client.SetResolver(settings->resolverMode, settings->dnsServer);
    }
    try {
        client.Resolve(host, port);
        return;
    } catch (...) {
    }
    client.SetResolver(1, DnsFallbackServer());
    client.Resolve(host, port);
    ReportDnsCheck(client.resolverMode(), client.dnsServer(), settings);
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
    ResponseHeaderCollector collector;
    char byte = 0;
    do {
        RecvExact(&byte, 1);
    } while (!collector.Add(byte));
    return ParseResponseHeader(collector.text(), lines, status);
}

std::string CTCPHttp::ReadBody(int64_t length) {
    if (!IsReadableBodyLength(length)) throw "Bad content length";
    const size_t total = static_cast<size_t>(length);
    std::string body;
    while (body.size() < total) {
        const size_t start = body.size();
        const size_t chunk = std::min(kBodyChunkBytes, total - start);
        body.resize(start + chunk);
        RecvExact(&body[start], chunk);
    }
    return body;
}
