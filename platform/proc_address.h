// A typed look-up of an export: null when the module or the export is
// missing, so a caller can fall back on older systems.
#pragma once

#include <windows.h>

template <typename Function>
Function ProcAddress(HMODULE module, const char* name) {
    // GetProcAddress returns a FARPROC; the cast through void* keeps GCC's
    // function-cast warning quiet for a signature we name ourselves.
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}
