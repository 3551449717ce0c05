#include "net/proxy_discovery.h"

#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/encoding.h"

namespace {

// Fetching the auto-config script: a script server that accepts and never
// answers must not hold the connect's retry for minutes. WinHTTP's own
// time-outs bound each step where the system applies them to the fetch;
// the wait for the answer bounds it everywhere.
constexpr int kScriptTimeoutMs = 2000;
constexpr DWORD kScriptWaitMs = 3 * kScriptTimeoutMs;

void FreeText(LPWSTR text) {
    if (text != nullptr) GlobalFree(text);
}

// The proxy list the auto-config script at scriptUrl chooses for url.
std::wstring AskAutoConfigScript(const std::wstring& url, const std::wstring& scriptUrl) {
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr) return {};
    WinHttpSetTimeouts(session, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.dwAutoDetectFlags = 0;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    // A failure leaves info empty, which reads as no proxy.
    WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
    WinHttpCloseHandle(session);
    std::wstring list;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) list = info.lpszProxy;
    FreeText(info.lpszProxy);
    FreeText(info.lpszProxyBypass);
    return list;
}

// One question to the script, shared with the thread that asks it: a
// thread still inside WinHTTP after the wait is left to finish on its own.
struct ScriptQuestion {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    std::wstring proxyList;
};

// The script's proxy list, or empty when it gave none within kScriptWaitMs.
std::wstring AskWithin(const std::wstring& url, const std::wstring& scriptUrl) {
    auto question = std::make_shared<ScriptQuestion>();
    try {
        std::thread([question, url, scriptUrl] {
            std::wstring list;
            try {
                list = AskAutoConfigScript(url, scriptUrl);
            } catch (...) {
            }
            std::lock_guard<std::mutex> guard(question->lock);
            question->proxyList = list;
            question->done = true;
            question->answered.notify_all();
        }).detach();
    } catch (...) {
        return {};
    }
    std::unique_lock<std::mutex> guard(question->lock);
    question->answered.wait_for(guard, std::chrono::milliseconds(kScriptWaitMs), [&] { return question->done; });
    return question->done ? question->proxyList : std::wstring();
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
        const std::wstring list = AskWithin(AnsiToWide(url), config.lpszAutoConfigUrl);
        if (!list.empty()) ParseProxyList(WideToUtf8(list), setting);
    } else if (config.lpszProxy != nullptr) {
        ParseProxyList(WideToUtf8(config.lpszProxy), setting);
    }
    FreeText(config.lpszAutoConfigUrl);
    FreeText(config.lpszProxy);
    FreeText(config.lpszProxyBypass);
}
