// ModuleFilePath (paths.h) on its own: the SDK library links it without
// the rest of the paths module and its imports.
#include "platform/paths.h"

std::wstring ModuleFilePath(HMODULE module) {
    // GetModuleFileNameW truncates without failing; a full buffer means
    // the path may be longer, so the buffer grows until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}
