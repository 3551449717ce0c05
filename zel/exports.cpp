// Every export of Zel.dll: each checks the handle or client it is given,
// runs the library's operation (api.h, records.h) and catches everything.
// No C++ exception crosses into a caller built with another compiler or
// unwinder.
#define ZEL_BUILDING_LIBRARY
#include "zel/zel_api.h"

#include <windows.h>

#include <cstdlib>

#include "platform/system_dlls.h"
#include "zel/api.h"
#include "zel/api_state.h"
#include "zel/crash_report.h"
#include "zel/records.h"

namespace {

// work's result, or failure when it throws: the caller sees the export
// fail, as it does for any other refusal.
template <typename Result, typename Work>
Result Guarded(Result failure, Work work) {
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// work on the client, when client is one of ours.
template <typename Work>
int OnClient(void* client, Work work) {
    return Guarded(1, [&] {
        zel::Client* c = zel::AsClient(client);
        return c ? work(*c) : 1;
    });
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        zel::SetLibraryModule(instance);
        DisableThreadLibraryCalls(instance);
        // This library's own delay-loaded system DLLs, from the system
        // folder, whatever lies beside it in the user's folder.
        LoadDelayedDllsFromSystemFolder();
    }
    return TRUE;
}

// ---- Library handle and settings

ZEL_EXPORT int ZEL_CALL zelCreate(void** handle) {
    return Guarded(1, [&] { return zel::Create(handle); });
}

ZEL_EXPORT int ZEL_CALL zelFree(void* handle) {
    return Guarded(1, [&] { return zel::LiveHandle(handle) ? zel::Free(static_cast<zel::Handle*>(handle)) : 1; });
}

ZEL_EXPORT int ZEL_CALL zelSetApplyKey(const char* appId, const char* appKey) {
    return Guarded(1, [&] { return zel::SetApplyKey(appId, appKey); });
}

ZEL_EXPORT int ZEL_CALL zelSetAppInfo(const char* appName, const char*, const char*) {
    return Guarded(1, [&] { return zel::SetAppInfo(appName); });
}

ZEL_EXPORT int ZEL_CALL zelSetHostInfo(const char* host, int port) {
    return Guarded(1, [&] { return zel::SetHostInfo(host, port); });
}

ZEL_EXPORT int ZEL_CALL zelSetSensorUrl(const char* path) {
    return Guarded(1, [&] { return zel::SetSensorUrl(path); });
}

ZEL_EXPORT int ZEL_CALL zelSetMidVersion(int version) {
    return Guarded(1, [&] { return zel::SetMidVersion(version); });
}

ZEL_EXPORT int ZEL_CALL zelSetPubCertificate(const char* keyText) {
    return Guarded(1, [&] { return zel::SetPubCertificate(keyText); });
}

// Any text, the empty one too, is accepted: the library needs no private key.
ZEL_EXPORT int ZEL_CALL zelSetPriCcertificate(const char* keyText) { return keyText ? 0 : 1; }
ZEL_EXPORT int ZEL_CALL zelEnableSandbox(int) { return 0; }

ZEL_EXPORT int ZEL_CALL zelSetNetProtocol(int protocol) {
    return Guarded(1, [&] { return zel::SetNetProtocol(protocol); });
}

ZEL_EXPORT int ZEL_CALL zelSetURLVersion(const char*) { return 0; }

#ifndef ZEL_OMIT_ENABLE_CRASH_REPORT
ZEL_EXPORT int ZEL_CALL zelEnableCrashReport(ZelCrashCallback callback, void* user) {
    return Guarded(1, [&] { return zel::EnableCrashReport(callback, user); });
}
#endif

// ---- Records

ZEL_EXPORT int ZEL_CALL zelCLTCreate(void* handle, int kind, void** client) {
    return Guarded(1, [&] {
        if (!client) return 1;
        *client = nullptr;
        if (!zel::LiveHandle(handle)) return 1;
        return zel::CreateClient(static_cast<zel::Handle*>(handle), kind, client);
    });
}

ZEL_EXPORT int ZEL_CALL zelCLTWriteInt(void* client, int tag, int value) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteInt(c, tag, value); });
}

ZEL_EXPORT int ZEL_CALL zelCLTWriteData(void* client, int tag, const void* bytes, int length) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteData(c, tag, bytes, length); });
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteEvent(void* client, const char* name, int eventId) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteEvent(c, name, eventId); });
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteIntProperties(void* client, const char* key, int value) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteIntProperty(c, key, value); });
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteBoolProperties(void* client, const char* key, int value) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteBoolProperty(c, key, value); });
}

ZEL_EXPORT int ZEL_CALL zelCLTSensorWriteStringProperties(void* client, const char* key, const char* value) {
    return OnClient(client, [&](zel::Client& c) { return zel::WriteStringProperty(c, key, value); });
}

ZEL_EXPORT int ZEL_CALL zelCLTCommit(void* client) {
    return OnClient(client, [&](zel::Client& c) { return zel::Commit(c); });
}

#ifndef ZEL_OMIT_CLT_FREE
ZEL_EXPORT int ZEL_CALL zelCLTFree(void* client) {
    return OnClient(client, [&](zel::Client& c) {
        zel::FreeClient(c);
        return 0;
    });
}
#endif

// ---- Package-exchange seal

#ifndef ZEL_OMIT_BUILD_HTTP_DATA
ZEL_EXPORT char* ZEL_CALL zelBuildHttpData(const char* apiPath, const char* bytes, int length, int* lengthOut,
                                           int, const char* urlVersion) {
    return Guarded<char*>(nullptr,
                          [&] { return zel::BuildHttpData(apiPath, bytes, length, lengthOut, urlVersion); });
}
#endif

ZEL_EXPORT char* ZEL_CALL zelDecryptData(const char* bytes, int length, int* lengthOut) {
    return Guarded<char*>(nullptr, [&] { return zel::DecryptData(bytes, length, lengthOut); });
}

ZEL_EXPORT void ZEL_CALL zelDataFree(void* buffer) { std::free(buffer); }

// ---- Machine identifier and pages

ZEL_EXPORT const char* ZEL_CALL zelMidEx(int variant) {
    return Guarded<const char*>(nullptr, [&] { return zel::MidEx(variant); });
}

ZEL_EXPORT const char* ZEL_CALL zelMid() { return zelMidEx(0); }

ZEL_EXPORT int ZEL_CALL zelOpenUrl(const char* url) {
    return Guarded(1, [&] { return zel::OpenUrl(url); });
}
