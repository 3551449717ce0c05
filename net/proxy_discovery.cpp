#include "net/proxy_discovery.h"

#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/system_dlls.h"

namespace {

// Fetching the auto-config script: a script server that accepts and never
// answers must not hold the connect's retry for minutes. WinHTTP's own
// time-outs bound each step where the system applies them to the fetch;
// the wait for the answer bounds it everywhere, detection included.
constexpr int kScriptTimeoutMs = 2000;
constexpr DWORD kScriptWaitMs = 3 * kScriptTimeoutMs;

void FreeText(LPWSTR text) {
    if (text != nullptr) GlobalFree(text);
}

// What the automatic configuration chose for a URL.
struct AutoProxyAnswer {
    bool answered = false;   // a proxy or none; false: no script was found or run
    std::wstring proxyList;  // empty: no proxy
};

AutoProxyAnswer AskWinHttp(HINTERNET session, const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS options) {
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    AutoProxyAnswer answer;
    answer.answered = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
    if (answer.answered && info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) {
        answer.proxyList = info.lpszProxy;
    }
    FreeText(info.lpszProxy);
    FreeText(info.lpszProxyBypass);
    return answer;
}

// The proxy list for url from the script that detection (WPAD by DHCP and
// DNS) finds when detect, else from the script at scriptUrl when there is
// one. One call for each source keeps that order whatever an
// implementation makes of both flags in one call.
AutoProxyAnswer AskAutoConfiguration(const std::wstring& url, bool detect, const std::wstring& scriptUrl) {
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr) return {};
    WinHttpSetTimeouts(session, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
    AutoProxyAnswer answer;
    if (detect) {
        // Detection makes WinHTTP load IP Helper by its bare name (Wine's
        // does, for the adapters' DHCP state), which would find a copy
        // planted beside the program: the system folder's copy is loaded
        // first and stays, so that name is taken.
        static const HMODULE ipHelper = LoadSystemLibrary(L"iphlpapi.dll");
        (void)ipHelper;
        WINHTTP_AUTOPROXY_OPTIONS options = {};
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        answer = AskWinHttp(session, url, options);
    }
    if (!answer.answered && !scriptUrl.empty()) {
        WINHTTP_AUTOPROXY_OPTIONS options = {};
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
        answer = AskWinHttp(session, url, options);
    }
    WinHttpCloseHandle(session);
    return answer;
}

// One question to the automatic configuration, shared with the thread that
// asks it: a thread still inside WinHTTP after the wait is left to finish
// on its own.
struct AutoProxyQuestion {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    AutoProxyAnswer answer;
};

// AskAutoConfiguration's answer, or none when it gave none within kScriptWaitMs.
AutoProxyAnswer AskWithin(const std::wstring& url, bool detect, const std::wstring& scriptUrl) {
    auto question = std::make_shared<AutoProxyQuestion>();
    try {
        std::thread([question, url, detect, scriptUrl] {
            AutoProxyAnswer answer;
            try {
                answer = AskAutoConfiguration(url, detect, scriptUrl);
            } catch (...) {
                // No answer: the direct route is used.
                LogCurrentFailure("proxy discovery");
            }
            std::lock_guard<std::mutex> guard(question->lock);
            question->answer = answer;
            question->done = true;
            question->answered.notify_all();
        }).detach();
    } catch (...) {
        LogCurrentFailure("proxy discovery thread");
        return {};
    }
    std::unique_lock<std::mutex> guard(question->lock);
    question->answered.wait_for(guard, std::chrono::milliseconds(kScriptWaitMs), [&] { return question->done; });
    return question->done ? question->answer : AutoProxyAnswer();
}

}  // namespace

void DiscoverProxy(const std::string& url, ProxySetting* setting) {
    if (setting == nullptr) return;
    setting->proxyType = 0;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    // A failure leaves the configuration empty: no proxy.
    WinHttpGetIEProxyConfigForCurrentUser(&config);
    const bool script = config.lpszAutoConfigUrl != nullptr;
    AutoProxyAnswer automatic;
    if (config.fAutoDetect || script) {
        automatic = AskWithin(AnsiToWide(url), config.fAutoDetect != FALSE,
                              script ? std::wstring(config.lpszAutoConfigUrl) : std::wstring());
    }
    if (automatic.answered) {
        if (!automatic.proxyList.empty()) ParseProxyList(WideToUtf8(automatic.proxyList), setting);
    } else if (!script && config.lpszProxy != nullptr) {
        // The static list is not used when a script is configured, even
        // when the script gives no answer; a detection that found nothing
        // leaves it to the static list.
        ParseProxyList(WideToUtf8(config.lpszProxy), setting);
    }
    FreeText(config.lpszAutoConfigUrl);
    FreeText(config.lpszProxy);
    FreeText(config.lpszProxyBypass);
}
