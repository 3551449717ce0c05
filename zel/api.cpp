#include "zel/api.h"

#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/shell_open.h"
#include "platform/web_address.h"
#include "zel/api_state.h"
#include "zel/delivery_thread.h"
#include "zel/seal.h"

namespace zel {

namespace {

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

char* CopyOut(const std::string& bytes, int* lengthOut) {
    auto* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    *lengthOut = static_cast<int>(bytes.size());
    return buffer;
}

}  // namespace

int Create(void** handle) {
    if (!handle) return 1;
    *handle = nullptr;
    auto* created = new Handle();
    {
        Guard guard;
        Lib().handles.insert(created);
    }
    StartDelivery();
    *handle = created;
    return 0;
}

int Free(Handle* handle) {
    {
        Guard guard;
        if (!Lib().handles.erase(handle)) return 1;
    }
    delete handle;
    const ULONGLONG end = GetTickCount64() + 1000;
    Flush(1000);
    bool last = false;
    {
        Guard guard;
        last = Lib().handles.empty();
    }
    if (last) {
        const ULONGLONG now = GetTickCount64();
        StopDelivery(now < end ? static_cast<DWORD>(end - now) : 0);
    }
    return 0;
}

int SetApplyKey(const char* appId, const char* appKey) {
    if (!appId || !*appId || !appKey || !*appKey) return 1;
    Guard guard;
    Lib().settings.appId = appId;
    Lib().settings.appKey = appKey;
    return 0;
}

int SetAppInfo(const char* appName) {
    if (!appName || !*appName) return 1;
    Guard guard;
    Lib().settings.appName = appName;
    return 0;
}

int SetHostInfo(const char* host, int port) {
    if (!host || !*host || port <= 0 || port > 65535) return 1;
    {
        Guard guard;
        Lib().settings.endpoint.host = host;
        Lib().settings.endpoint.port = port;
    }
    RequestDelivery();
    return 0;
}

int SetSensorUrl(const char* path) {
    if (!path || path[0] != '/') return 1;
    for (const char* p = path; *p; ++p) {
        if (static_cast<unsigned char>(*p) <= ' ') return 1;
    }
    Guard guard;
    Lib().settings.endpoint.path = path;
    return 0;
}

int SetMidVersion(int version) {
    Guard guard;
    Lib().settings.midVersion = version;
    return 0;
}

int SetPubCertificate(const char* keyText) {
    Guard guard;
    return Lib().answerKey.Load(Text(keyText)) ? 0 : 1;
}

int SetNetProtocol(int protocol) {
    if (protocol != 0 && protocol != 1) return 1;
    {
        Guard guard;
        Lib().settings.endpoint.secure = protocol == 1;
    }
    RequestDelivery();
    return 0;
}

char* BuildHttpData(const char* apiPath, const char* bytes, int length, int* lengthOut, const char* urlVersion) {
    if (!lengthOut) return nullptr;
    *lengthOut = 0;
    if (!apiPath || length < 0 || (length > 0 && !bytes)) return nullptr;
    const std::string body(bytes ? bytes : "", static_cast<size_t>(length));
    Settings settings;
    std::string challenge;
    {
        Guard guard;
        settings = Lib().settings;
        if (!Lib().challenges.Issue(body, &challenge)) return nullptr;
    }
    std::string request;
    if (!BuildSealedRequest(settings.appId, settings.appKey, Text(urlVersion), apiPath, body, challenge,
                            &request)) {
        return nullptr;
    }
    return CopyOut(request, lengthOut);
}

char* DecryptData(const char* bytes, int length, int* lengthOut) {
    if (!lengthOut) return nullptr;
    *lengthOut = 0;
    if (!bytes || length <= 0) return nullptr;
    const Settings settings = CurrentSettings();
    std::string opened;
    if (!OpenText(settings.appId, settings.appKey, kResponseDirection,
                       std::string(bytes, static_cast<size_t>(length)), &opened)) {
        return nullptr;
    }
    // The seal's key ships with every copy; only the server's signature
    // over this process's own request says the answer is real and fresh.
    std::string plain;
    {
        Guard guard;
        if (!OpenSignedAnswer(Lib().answerKey, Lib().challenges, opened, &plain)) return nullptr;
    }
    if (plain.empty()) return nullptr;
    return CopyOut(plain, lengthOut);
}

const char* MidEx(int variant) {
    Guard guard;
    const std::string& mid = MidEntry(variant);
    return mid.empty() ? nullptr : mid.c_str();
}

int OpenUrl(const char* url) {
    // Web pages only (OpenWebAddress refuses the rest): this must never
    // become a way to start programs.
    const std::wstring wide = Utf8ToWide(Text(url));
    // Refused before any apartment is entered.
    if (!IsWebAddress(wide)) return 1;
    // The shell may hand the address to COM objects: the calling thread
    // needs an apartment. One it is in already is kept; otherwise it is in
    // a single-threaded one for this call only.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Synchronous: callers often end the process right after (the
    // installer quits once the manual download is opened). With the
    // person's rights: the caller may be elevated.
    const bool opened = OpenWebAddress(wide, SW_SHOWNORMAL);
    if (SUCCEEDED(apartment)) CoUninitialize();
    return opened ? 0 : 1;
}

}  // namespace zel
