// The exports of Zel.dll, shared by the library and by the programs that
// load it. Every export is extern "C", __cdecl, with an undecorated name.
// Texts are narrow and zero-terminated; a status of 0 means success.
#pragma once

#include <wchar.h>

#define ZEL_CALL __cdecl

#ifdef ZEL_BUILDING_LIBRARY
#define ZEL_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEL_EXPORT extern "C"
#endif

// Called on the crashing thread with the path of the dump just written.
typedef void(ZEL_CALL* ZelCrashCallback)(void* user, const wchar_t* dumpPath);

// Function pointer types, one per export, for GetProcAddress.
typedef int(ZEL_CALL* zelCreate_t)(void** handle);
typedef int(ZEL_CALL* zelSetApplyKey_t)(const char* appId, const char* appKey);
typedef int(ZEL_CALL* zelSetMidVersion_t)(int version);
typedef int(ZEL_CALL* zelSetAppInfo_t)(const char* appName, const char* reserved1,
                                      const char* reserved2);
typedef int(ZEL_CALL* zelSetPubCertificate_t)(const char* keyText);
typedef int(ZEL_CALL* zelSetPriCcertificate_t)(const char* keyText);
typedef int(ZEL_CALL* zelEnableSandbox_t)(int enable);
typedef int(ZEL_CALL* zelEnableCrashReport_t)(ZelCrashCallback callback, void* user);
typedef int(ZEL_CALL* zelFree_t)(void* handle);
typedef int(ZEL_CALL* zelSetHostInfo_t)(const char* host, int port);
typedef int(ZEL_CALL* zelSetSensorUrl_t)(const char* path);
typedef int(ZEL_CALL* zelSetNetProtocol_t)(int protocol);
typedef int(ZEL_CALL* zelSetURLVersion_t)(const char* version);

typedef int(ZEL_CALL* zelCLTCreate_t)(void* handle, int kind, void** client);
typedef int(ZEL_CALL* zelCLTSensorWriteEvent_t)(void* client, const char* name, int eventId);
typedef int(ZEL_CALL* zelCLTSensorWriteIntProperties_t)(void* client, const char* key, int value);
typedef int(ZEL_CALL* zelCLTSensorWriteBoolProperties_t)(void* client, const char* key, int value);
typedef int(ZEL_CALL* zelCLTSensorWriteStringProperties_t)(void* client, const char* key,
                                                          const char* value);
typedef int(ZEL_CALL* zelCLTWriteInt_t)(void* client, int tag, int value);
typedef int(ZEL_CALL* zelCLTWriteData_t)(void* client, int tag, const void* bytes, int length);
typedef int(ZEL_CALL* zelCLTCommit_t)(void* client);
typedef int(ZEL_CALL* zelCLTFree_t)(void* client);

typedef char*(ZEL_CALL* zelBuildHttpData_t)(const char* apiPath, const char* bytes, int length,
                                            int* lengthOut, int reserved, const char* urlVersion);
typedef char*(ZEL_CALL* zelDecryptData_t)(const char* bytes, int length, int* lengthOut);
typedef void(ZEL_CALL* zelDataFree_t)(void* buffer);
typedef const char*(ZEL_CALL* zelMid_t)();
typedef const char*(ZEL_CALL* zelMidEx_t)(int variant);
typedef int(ZEL_CALL* zelOpenUrl_t)(const char* url);
// Zel.exe's work (show, send), run by Zel.exe with its own arguments.
typedef int(ZEL_CALL* zelCompanionMain_t)(int argc, wchar_t** argv);

// Record kinds of zelCLTCreate.
enum ZelRecordKind { kZelStartRecord = 1, kZelActionRecord = 2, kZelStatusRecord = 4, kZelSensorEvent = 6 };
