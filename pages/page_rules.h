// Rules of the pages that need no window: the sizes and paths the custom
// page shows, the addresses the pages open, the window size of each page
// and the codes of the action records. No Win32 here (also built natively).
#pragma once

#include <string>

// The maker and product folders a chosen install folder gets appended.
extern const wchar_t kProductSubFolder[];  // "Brisol\澄明数据恢复专家"

// A byte count with one decimal and its unit: "1024.0 B", "1.5 KB",
// "3.0 TB". A count of exactly 2^20, 2^30 or 2^40 bytes takes the larger
// unit ("1.0 MB").
std::wstring FormatSize(double bytes);

// The install path a folder chosen on the custom page gives: unchanged when
// it already holds the product sub-folder (case-sensitive), otherwise the
// folder, a backslash and the sub-folder.
std::wstring InstallPathForFolder(const std::wstring& folder);

// The agreement page's address: site + path + "?_mid=" + machine id.
std::wstring AgreementAddress(const std::wstring& siteUrl, const std::wstring& agreementPath,
                              const std::wstring& mid);

// Design size of the main window while a page is shown.
struct DesignSize {
    int width;
    int height;
};
DesignSize PageDesignSize(int page);
// Whether switching from one page to another changes the window size (the
// first switch, from -1, never does: the window is made 600 x 400).
bool PageSwitchResizes(int fromPage, int toPage);

// The progress page's status line: "正在安装，请不要关闭：" + percent + "%",
// the same number as the bar.
std::wstring ProgressText(int percent);

// What the progress page opens after its count-th failure of a kind.
enum class FailureDialog { Retry, Manual };
FailureDialog DialogAfterFailure(int count);

// View codes of the action records, one per page or dialog (and context).
namespace view_code {
constexpr const char kBegin[] = "0001";
constexpr const char kCustom[] = "0002";
constexpr const char kProgress[] = "0003";
constexpr const char kFinished[] = "0004";
constexpr const char kCancelFromBegin[] = "0005";
constexpr const char kCancelFromCustom[] = "0006";
constexpr const char kErrorDownload[] = "0007";
constexpr const char kErrorSetup[] = "0008";
constexpr const char kManualDownload[] = "0010";
constexpr const char kManualInstall[] = "0011";
}  // namespace view_code
