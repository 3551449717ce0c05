#include "package/app_info.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "build_settings.h"
#include "platform/failure_reason.h"
#include "platform/paths.h"

const wchar_t kUninstallKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" BRISOL_SETUP_ID_W L"_is1";

namespace {

// "DisplayIcon" names the installed program; at most 511 characters.
std::wstring ReadDisplayIcon() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t buffer[512] = {};
    DWORD size = 1023;
    RegQueryValueExW(key, L"DisplayIcon", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    buffer[511] = L'\0';
    return buffer;  // up to the first zero, whatever the query reported
}

}  // namespace

CAppInfo::CAppInfo() { Refresh(); }

bool CAppInfo::Refresh() {
    try {
        installedPath_.clear();
        installedVersion_.clear();
        installedPath_ = ReadDisplayIcon();
        if (!installedPath_.empty() && !FileExists(installedPath_)) installedPath_.clear();
        if (!installedPath_.empty()) installedVersion_ = GetFileVersion(installedPath_);
        return true;
    } catch (...) {
        LogCurrentFailure("installed product");
        return false;
    }
}

std::wstring CAppInfo::GetFileVersion(const std::wstring& path) {
    const std::wstring file = path.empty() ? ModuleFilePath() : path;
    if (file.empty()) return {};

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return {};

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        translation == nullptr || length < sizeof(Translation)) {
        return {};
    }
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, L"ProductVersion");
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return {};
    }
    return value;
}

IAppInfo* GetAppInfo() {
    static std::mutex creation;
    static std::unique_ptr<CAppInfo> instance;
    std::lock_guard<std::mutex> lock(creation);
    if (!instance) {
        try {
            instance = std::make_unique<CAppInfo>();
        } catch (...) {
            LogCurrentFailure("installed product");
            return nullptr;
        }
    }
    return instance.get();
}
