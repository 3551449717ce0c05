// The exports of Zel.dll, one line each, in the order the loader's tables
// hold them: X(result, name, parameters, missing). missing is the
// loader's message when it requires the export and a library lacks it,
// nullptr where the export may be missing. The library, the loader and the
// tests all expand this one list.
#pragma once

#define ZEL_CORE_EXPORTS(X)                                                                                 \
    X(int, zelCreate, (void** handle), "Get zelCreate address failed")                                      \
    X(int, zelSetApplyKey, (const char* appId, const char* appKey), "Get zelSetAppKey address failed")      \
    X(int, zelSetMidVersion, (int version), nullptr)                                                        \
    X(int, zelSetAppInfo, (const char* appName, const char* reserved1, const char* reserved2),              \
      "Get zelSetAppInfo address failed")                                                                   \
    X(int, zelSetPubCertificate, (const char* keyText), "Get zelSetPubCertificate address failed")          \
    X(int, zelSetPriCcertificate, (const char* keyText), "Get zelSetPriCcertificate address failed")        \
    X(int, zelEnableSandbox, (int enable), nullptr)                                                         \
    X(int, zelEnableCrashReport, (ZelCrashCallback callback, void* user), nullptr)                          \
    X(int, zelFree, (void* handle), nullptr)                                                                \
    X(int, zelSetHostInfo, (const char* host, int port), "Get zelSetHostInfo address failed")               \
    X(int, zelSetSensorUrl, (const char* path), "Get zelSetSensorUrl failed")                               \
    X(int, zelSetNetProtocol, (int protocol), nullptr)                                                      \
    X(int, zelSetURLVersion, (const char* version), nullptr)

#define ZEL_CLIENT_EXPORTS(X)                                                                               \
    X(int, zelCLTCreate, (void* handle, int kind, void** client), "Get zelCLTCreate address error")         \
    X(int, zelCLTSensorWriteEvent, (void* client, const char* name, int eventId),                           \
      "Get zelCLTSensorWriteEvent address error")                                                           \
    X(int, zelCLTSensorWriteIntProperties, (void* client, const char* key, int value),                      \
      "Get zelCLTSensorWriteIntProperties address error")                                                   \
    X(int, zelCLTSensorWriteBoolProperties, (void* client, const char* key, int value),                     \
      "Get zelCLTSensorWriteBoolProperties address error")                                                  \
    X(int, zelCLTSensorWriteStringProperties, (void* client, const char* key, const char* value),           \
      "Get zelCLTSensorWriteStringProperties address error")                                                \
    X(int, zelCLTWriteInt, (void* client, int tag, int value), "Get zelCLTWriteInt address error")          \
    X(int, zelCLTWriteData, (void* client, int tag, const void* bytes, int length),                         \
      "Get zelCLTWriteData address error")                                                                  \
    X(int, zelCLTCommit, (void* client), "Get zelCLTCommit address error")                                  \
    X(int, zelCLTFree, (void* client), "Get zelCLTFree address error")

#define ZEL_DATA_EXPORTS(X)                                                                                 \
    X(char*, zelBuildHttpData,                                                                              \
      (const char* apiPath, const char* bytes, int length, int* lengthOut, int reserved,                    \
       const char* urlVersion),                                                                             \
      nullptr)                                                                                              \
    X(char*, zelDecryptData, (const char* bytes, int length, int* lengthOut), nullptr)                      \
    X(void, zelDataFree, (void* buffer), nullptr)                                                           \
    X(const char*, zelMid, (), nullptr)                                                                     \
    X(const char*, zelMidEx, (int variant), nullptr)                                                        \
    X(int, zelOpenUrl, (const char* url), nullptr)

// Zel.exe's work (show, send), run by Zel.exe with its own arguments.
#define ZEL_COMPANION_EXPORTS(X) X(int, zelCompanionMain, (int argc, wchar_t** argv), nullptr)

#define ZEL_EXPORTS(X) ZEL_CORE_EXPORTS(X) ZEL_CLIENT_EXPORTS(X) ZEL_DATA_EXPORTS(X) ZEL_COMPANION_EXPORTS(X)
