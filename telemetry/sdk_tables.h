// The three groups of SDK library entry points the logger server holds,
// one member per export of the library's list (zel/zel_exports.h).
// A group that cannot be completed is not kept at all.
#pragma once

#include "zel/zel_api.h"

#define SDK_TABLE_SLOT(result, name, parameters, missing) name##_t name = nullptr;

struct SdkCoreFunctions {
    void* sdkHandle = nullptr;  // null when not created or released by Disable
    ZEL_CORE_EXPORTS(SDK_TABLE_SLOT)
    // Handed to zelEnableCrashReport as its user pointer.
    ZelCrashCallback crashCallback = nullptr;
    void* crashUser = nullptr;
};

struct SdkClientFunctions {
    ZEL_CLIENT_EXPORTS(SDK_TABLE_SLOT)
};

struct SdkDataFunctions {
    ZEL_DATA_EXPORTS(SDK_TABLE_SLOT)
};

#undef SDK_TABLE_SLOT
