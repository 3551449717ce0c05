// The SDK archive embedded in the program (resource "BinarySystem" 105) and
// the process-wide logger server loaded from it. Apart from the loader so
// that only programs with a work folder link it.
#include "telemetry/sdk_loader.h"

#include <windows.h>

#include "platform/paths.h"
#include "platform/safe_file.h"
#include "platform/work_folder.h"
#include "telemetry/c_logger_server.h"

namespace {

constexpr int kSdkResourceId = 105;

}  // namespace

std::string EmbeddedSdkArchive() {
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) throw "Get module handle failed";
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSdkResourceId), L"BinarySystem");
    if (!found) throw "ZEL not found resource";
    const DWORD size = SizeofResource(module, found);
    if (size == 0) throw "ZEL resource is empty";
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) throw "Load ZEL resource failed";
    const void* bytes = LockResource(loaded);
    if (!bytes) throw "Load ZEL resource failed";
    return std::string(static_cast<const char*>(bytes), size);
}

std::wstring ExtractSdkArchive(const std::string& archive) {
    // Without a work folder nothing is written, least of all by a relative
    // name into whatever the current folder is.
    const std::wstring folder = GetWorkFolder();
    if (folder.empty()) throw "Save ZEL resource failed";
    // A new file only. Nothing reads this copy back (the library is unpacked
    // and checked from the resource's bytes), so a file someone else put
    // under the name first is left as it is and costs nothing.
    const std::wstring path = folder + L"Zel.zip";
    UniqueFileHandle file = OpenFileNoLinks(path, GENERIC_WRITE, 0, CREATE_NEW);
    DWORD written = 0;
    if (file) WriteFile(file.get(), archive.data(), static_cast<DWORD>(archive.size()), &written, nullptr);
    return path;
}

std::wstring SdkLibraryFolder() {
    const std::wstring cache = GetCacheFolder();
    if (cache.empty()) throw "Create ZEL cache path failed";
    return cache + L"Zel\\";
}

CLoggerServer::CLoggerServer() {
    // Off the start's path: the first page does not wait for the library.
    StartLoad([this] {
        // The copy in the work folder is for others to see; what is
        // unpacked and checked comes from our own resource.
        const std::string archive = EmbeddedSdkArchive();
        ExtractSdkArchive(archive);
        UnpackAndLoadSdkLibrary(this, SdkLibraryFolder(), archive);
    });
}

ILoggerServer* GetLoggerServer() {
    // Built on the first call (start-up, main thread), which starts loading
    // the library; destroyed at exit.
    static CLoggerServer logger;
    return &logger;
}
