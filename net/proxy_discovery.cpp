#include "net/proxy_discovery.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/encoding.h"

namespace {

void FreeText(LPWSTR text) {
    if (text != nullptr) GlobalFree(text);
}

// The proxy the auto-config script at scriptUrl chooses for url.
void AskAutoConfigScript(const std::string& url, LPWSTR scriptUrl, ProxySetting* setting) {
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr) return;
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.dwAutoDetectFlags = 0;
    options.lpszAutoConfigUrl = scriptUrl;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    const std::wstring wideUrl = AnsiToWide(url);
    // A failure leaves info empty, which reads as no proxy.
    WinHttpGetProxyForUrl(session, wideUrl.c_str(), &options, &info);
    WinHttpCloseHandle(session);
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) {
        ParseProxyList(WideToUtf8(info.lpszProxy), setting);
    }
    FreeText(info.lpszProxy);
    FreeText(info.lpszProxyBypass);
}

}  // namespace

void DiscoverProxy(const std::string& url, ProxySetting* setting) {
    if (setting == nullptr) return;
    setting->proxyType = 0;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    // A failure leaves the configuration empty: no proxy.
    WinHttpGetIEProxyConfigForCurrentUser(&config);
    if (config.lpszAutoConfigUrl != nullptr) {
        // The static list is not used when a script is configured, even
        // when the script gives no answer.
        AskAutoConfigScript(url, config.lpszAutoConfigUrl, setting);
    } else if (config.lpszProxy != nullptr) {
        ParseProxyList(WideToUtf8(config.lpszProxy), setting);
    }
    FreeText(config.lpszAutoConfigUrl);
    FreeText(config.lpszProxy);
    FreeText(config.lpszProxyBypass);
}
