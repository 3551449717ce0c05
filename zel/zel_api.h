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

#include "zel/zel_exports.h"

// Function pointer types, one per export, for GetProcAddress: zelCreate_t...
#define ZEL_POINTER_TYPE(result, name, parameters, missing) typedef result(ZEL_CALL* name##_t) parameters;
ZEL_EXPORTS(ZEL_POINTER_TYPE)
#undef ZEL_POINTER_TYPE

#ifdef ZEL_BUILDING_LIBRARY
// The library's definitions of them; a test variant leaves one out.
#define ZEL_DECLARE_EXPORT(result, name, parameters, missing) ZEL_EXPORT result ZEL_CALL name parameters;
ZEL_EXPORTS(ZEL_DECLARE_EXPORT)
#undef ZEL_DECLARE_EXPORT
#endif

// Record kinds of zelCLTCreate.
enum ZelRecordKind { kZelStartRecord = 1, kZelActionRecord = 2, kZelStatusRecord = 4, kZelSensorEvent = 6 };
