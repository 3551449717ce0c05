#include "telemetry/sdk_loader.h"

#include <windows.h>

#include <future>
#include <string>
#include <memory>

#include "build_settings.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/proc_address.h"
#include "platform/safe_file.h"
#include "platform/sha256.h"
#include "platform/unique_handle.h"
#include "platform/unzip.h"
#include "telemetry/c_logger_server.h"

namespace {

const char kLibraryEntry[] = "Zel.dll";

// One export into its slot; a missing one the loader requires raises its
// message (the list's missing text), others stay null.
template <typename Function>
void LookUp(HMODULE module, const char* name, Function* slot, const char* missing) {
    *slot = ProcAddress<Function>(module, name);
    if (!*slot && missing) throw missing;
}

// Every export of a group into table, in the list's order.
#define SDK_LOOK_UP(result, name, parameters, missing) LookUp(module, #name, &table->name, missing);

// The library file, opened so that nobody can write, rename or delete it
// until it is loaded: what was checked is what gets loaded. A link in its
// place is refused.
UniqueFileHandle PinLibraryFile(const std::wstring& path) {
    return OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

HMODULE LoadFromSystemFolderOnly(const std::wstring& path) {
    // The library's own imports come from the system folder, never from the
    // user-writable folder it lies in.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
        // Windows 7 without KB2533623 knows no search flags. With the
        // altered search path the library's imports are searched from its
        // own folder and the system folders, never from the program's
        // folder (usually Downloads); they are known DLLs anyway.
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return module;
}

std::unique_ptr<SdkCoreFunctions> LookUpCore(HMODULE module) {
    auto table = std::make_unique<SdkCoreFunctions>();
    ZEL_CORE_EXPORTS(SDK_LOOK_UP)
    return table;
}

std::unique_ptr<SdkClientFunctions> LookUpClient(HMODULE module) {
    auto table = std::make_unique<SdkClientFunctions>();
    ZEL_CLIENT_EXPORTS(SDK_LOOK_UP)
    return table;
}

std::unique_ptr<SdkDataFunctions> LookUpData(HMODULE module) {
    auto table = std::make_unique<SdkDataFunctions>();
    ZEL_DATA_EXPORTS(SDK_LOOK_UP)
    return table;
}

#undef SDK_LOOK_UP

}  // namespace

std::wstring UnpackSdkArchiveInto(const std::wstring& folder, const std::string& archive) {
    // The folder lies under the user's own folders: a link anywhere on the
    // way would have the elevated installer write our files elsewhere.
    if (!CreateFoldersNoLinks(folder)) throw "Create ZEL cache path failed";
    // An entry whose file is in use stays as it is; the check before loading
    // decides whether that copy may be used.
    UnzipAllToFolder(folder, archive);
    return folder;
}

bool UnpackAndLoadSdkLibrary(CLoggerServer* logger, const std::wstring& folder, const std::string& archive) {
    // The digest of the archive's library entry is worked out on a second
    // thread while the archive is unpacked: both only read the archive's
    // bytes, which nobody changes, and each through a reader of its own.
    // The future waits for that thread however this function ends.
    std::future<std::string> entryDigest =
        std::async(std::launch::async, [&archive] { return ZipEntrySha256(archive, kLibraryEntry); });
    UnpackSdkArchiveInto(folder, archive);
    const std::wstring path = folder + L"Zel.dll";
    logger->SetLibrary(path, nullptr);

    // The folder is the user's own: load only the very bytes we carry.
    const std::string expected = entryDigest.get();
    if (expected.empty()) throw "ZEL archive has no Zel.dll";
    UniqueFileHandle file = PinLibraryFile(path);
    if (!file) throw "Load ZEL.dll failed";
    if (Sha256OfOpenFile(file.get()) != expected) throw "ZEL.dll differs from the archive";
    HMODULE module = LoadFromSystemFolderOnly(path);
    if (!module) throw "Load ZEL.dll failed";
    logger->SetLibrary(path, module);

    std::unique_ptr<SdkCoreFunctions> core = LookUpCore(module);
    core->crashCallback = &CLoggerServer::OnSdkCrashReport;
    core->crashUser = logger;
    InitializeSdk(core.get());
    logger->SetCore(std::move(core));

    try {
        logger->SetClient(LookUpClient(module));
    } catch (const char*) {
        // Without the client group records and events fail; the package
        // exchange still works.
    }
    logger->SetData(LookUpData(module));
    return true;
}

void InitializeSdk(SdkCoreFunctions* core) {
    if (core->zelCreate(&core->sdkHandle) != 0) throw "create ZEL handle failed";
    if (core->zelSetApplyKey(settings::kAppId, settings::kAppKey) != 0) throw "SetAppkey failed";
    if (core->zelSetAppInfo(settings::kAppName, nullptr, nullptr) != 0) throw "SetAppInfo failed";
    if (core->zelSetHostInfo(settings::kTelemetryHost, settings::kTelemetryPort) != 0) throw "SetHostInfo failed";
    // https only: a library that cannot deliver over TLS is not used at all
    // rather than delivering in plain.
    if (std::string(settings::kTelemetryScheme) == "https" &&
        (!core->zelSetNetProtocol || core->zelSetNetProtocol(1) != 0)) {
        throw "SetNetProtocol failed";
    }
    if (core->zelSetSensorUrl(settings::kSensorPath) != 0) throw "SetSensorUrl failed";
    if (core->zelSetMidVersion) core->zelSetMidVersion(settings::kMidVersion);
    core->zelSetPubCertificate(settings::kRsaPublicKey);
    // The private key stays with the package server; the library only
    // checks the server's signatures with the public one.
    core->zelSetPriCcertificate("");
    if (core->zelEnableCrashReport && core->crashCallback) {
        core->zelEnableCrashReport(core->crashCallback, core->crashUser);
    }
}
