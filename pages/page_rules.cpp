#include "pages/page_rules.h"

#include <cwchar>

#include "pages/page_messages.h"
#include "platform/path_rules.h"
#include "platform/strings.h"

const wchar_t kProductSubFolder[] = L"Brisol\\澄明数据恢复专家";

std::wstring FormatSize(double bytes) {
    constexpr double kKilo = 1024.0;
    constexpr double kMega = kKilo * 1024.0;
    constexpr double kGiga = kMega * 1024.0;
    constexpr double kTera = kGiga * 1024.0;
    wchar_t buffer[31] = {};
    if (bytes <= kKilo) {
        std::swprintf(buffer, 31, L"%.1f B", bytes);
    } else if (bytes < kMega) {
        std::swprintf(buffer, 31, L"%.1f KB", bytes / kKilo);
    } else if (bytes < kGiga) {
        std::swprintf(buffer, 31, L"%.1f MB", bytes / kMega);
    } else if (bytes < kTera) {
        std::swprintf(buffer, 31, L"%.1f GB", bytes / kGiga);
    } else {
        std::swprintf(buffer, 31, L"%.1f TB", bytes / kTera);
    }
    return buffer;
}

std::wstring InstallPathForFolder(const std::wstring& folder) {
    if (FindWide(folder, kProductSubFolder) >= 0) return folder;
    return WithTrailingSlash(folder) + kProductSubFolder;
}

std::wstring AgreementAddress(const std::wstring& siteUrl, const std::wstring& agreementPath,
                              const std::wstring& mid) {
    return siteUrl + agreementPath + L"?_mid=" + mid;
}

DesignSize PageDesignSize(int page) {
    return page == PAGE_REINSTALL ? DesignSize{400, 200} : DesignSize{600, 400};
}

bool PageSwitchResizes(int fromPage, int toPage) {
    if (fromPage < 0) return toPage == PAGE_REINSTALL;
    return (fromPage == PAGE_REINSTALL) != (toPage == PAGE_REINSTALL);
}

FailureDialog DialogAfterFailure(int count) {
    return count < 3 ? FailureDialog::Retry : FailureDialog::Manual;
}

std::wstring ProgressText(int percent) { return L"正在安装，请不要关闭：" + std::to_wstring(percent) + L"%"; }
