// The SDK archive embedded in the program (resource "BinarySystem" 105).
// Apart from the loader so that only programs with a work folder link it.
#include "telemetry/sdk_loader.h"

#include <windows.h>

#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/work_folder.h"

namespace {

constexpr int kSdkResourceId = 105;

}  // namespace

std::wstring ExtractSdkArchive() {
    const std::wstring path = GetWorkFolder() + L"Zel.zip";
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) throw "Get module handle failed";
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSdkResourceId), L"BinarySystem");
    if (!found) throw "ZEL not found resource";
    const DWORD size = SizeofResource(module, found);
    if (size == 0) throw "ZEL resource is empty";
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) throw "Load ZEL resource failed";
    if (const void* bytes = LockResource(loaded)) {
        CFileStream stream(CFileStream::kCreate, path);
        stream.Write(bytes, static_cast<int>(size));
    }
    FreeResource(loaded);
    if (!FileExists(path)) throw "Save ZEL resource failed";
    return path;
}

std::wstring UnpackSdkArchive(const std::wstring& archive) {
    return UnpackSdkArchiveInto(GetCacheFolder() + L"Zel\\", archive);
}

