#include "app/first_page.h"

#include <shlobj.h>

#include "app/app_reports.h"
#include "app/installer_state.h"
#include "app/messages.h"
#include "package/app_info.h"
#include "package/install_space.h"
#include "platform/encoding.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "platform/version.h"
#include "telemetry/logger_server.h"

std::wstring GetDefaultInstallRoot(IPkgInfo* pkg, ILoggerServer* logger) {
    const uint64_t required = static_cast<uint64_t>(RequiredInstallSpace(pkg));
    wchar_t programFiles[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)) &&
        FreeSpaceOfPath(programFiles) > required) {
        return programFiles;
    }
    const std::wstring root = ChooseInstallRoot();
    if (!root.empty() && FreeSpaceOfPath(root) > required) return root;
    ReportInstallPathError(logger, L"最大磁盘空间不足");
    return L"";
}

std::wstring DefaultInstallFolder(const std::wstring& root) {
    return WithTrailingSlash(WithTrailingSlash(root) + L"Brisol") + L"澄明数据恢复专家";
}

std::wstring InstalledFolder(const std::wstring& installedProgram) {
    std::wstring folder = DirectoryOfPath(installedProgram);
    if (!folder.empty()) folder.pop_back();
    return folder;
}

std::string WaitForPackageVersion(IPkgInfo* pkg, int attempts, DWORD pauseMs) {
    if (!pkg) return "";
    for (int i = 0; i < attempts && pkg->GetState() == PKG_PENDING; ++i) Sleep(pauseMs);
    const char* version = pkg->GetVersion();
    return version ? version : "";
}

int ChooseFirstPage(const std::wstring& installedProgram, IPkgInfo* pkg, IAppInfo* app,
                    ILoggerServer* logger) {
    if (installedProgram.empty()) return PAGE_BEGIN;
    const std::string packageVersion = WaitForPackageVersion(pkg);
    if (packageVersion.empty() || !app) return PAGE_BEGIN;
    if (!IsInstalledVersionUpToDate(WideToUtf8(app->GetInstalledVersion()), packageVersion)) return PAGE_BEGIN;
    GetInstallerState().isReinstall = true;
    ReportReinstall(logger);
    return PAGE_REINSTALL;
}
