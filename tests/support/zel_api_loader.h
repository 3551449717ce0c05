// The exports of one loaded copy of Zel.dll, for tests that drive the
// library directly.
#pragma once

#include <windows.h>

#include <string>

#include "platform/proc_address.h"
#include "zel/zel_api.h"

namespace testing_support {

// One member per export of the library's list, named as the export.
struct ZelApi {
    HMODULE module = nullptr;
#define ZEL_API_SLOT(result, name, parameters, missing) name##_t name = nullptr;
    ZEL_EXPORTS(ZEL_API_SLOT)
#undef ZEL_API_SLOT

    // Loads path (never unloaded); false when the library or an export is missing.
    bool Load(const std::wstring& path) {
        module = LoadLibraryW(path.c_str());
        if (!module) return false;
        bool all = true;
#define ZEL_API_GET(result, name, parameters, missing) all = Get(#name, &name) && all;
        ZEL_EXPORTS(ZEL_API_GET)
#undef ZEL_API_GET
        return all;
    }

    template <typename F>
    bool Get(const char* name, F* slot) {
        *slot = ProcAddress<F>(module, name);
        return *slot != nullptr;
    }
};

}  // namespace testing_support
