#include "net/network_check.h"

#include "platform/encoding.h"
#include "telemetry/event_names.h"
#include "telemetry/telemetry_event.h"

namespace {

// Read and written under the settings' lock only.
bool proxyCheckReported = false;
bool dnsCheckReported = false;

// Runs under the settings' lock: the senders' lock and the logger's own
// are always taken after it.
void SendNetworkCheck(ILoggerServer* logger, const std::wstring& networkType, int connType,
                      const std::string& hostName) {
    SendTelemetryEvent(logger, TelemetryEvent(event_name::kNetworkCheck)
                                   .String(property_name::kNetworkType, WideToUtf8(networkType))
                                   .Int(property_name::kConnType, connType)
                                   .String(property_name::kHostName, hostName));
}

}  // namespace

void ReportProxyCheck(const ProxySetting& setting, NetworkFallbacks* settings) {
    if (settings == nullptr) return;
    CXMutexLock lock(settings->lock);
    if (!proxyCheckReported) {
        // A retry that went direct names no proxy host, whatever the setting
        // still holds from an earlier discovery.
        SendNetworkCheck(settings->logger, L"网络代理", setting.proxyType,
                         setting.proxyType == 0 ? std::string() : setting.proxyHost);
        proxyCheckReported = true;
    }
    settings->proxyType = setting.proxyType;
    settings->proxyHost = setting.proxyHost;
    settings->proxyPort = setting.proxyPort;
}

void ReportDnsCheck(int resolverMode, const std::string& dnsServer, NetworkFallbacks* settings) {
    if (settings == nullptr) return;
    CXMutexLock lock(settings->lock);
    if (!dnsCheckReported) {
        SendNetworkCheck(settings->logger, L"DNS解析", resolverMode, dnsServer);
        dnsCheckReported = true;
    }
    settings->resolverMode = resolverMode;
    settings->dnsServer = dnsServer;
}
