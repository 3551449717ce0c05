#include "app/install_runner_rules.h"

#include <algorithm>

#include "platform/strings.h"

namespace install_runner {

namespace {

// The closing quote of the path and the standard switches, kept as one piece.
constexpr wchar_t kQuoteAndSwitches[] = L"\" /SILENT /VERYSILENT /SP- /noicons ";

}  // namespace

std::wstring BuildSetupCommandLine(const std::wstring& setupPath, const std::wstring& installPath,
                                   bool joinPlan) {
    std::wstring line = L"\"" + setupPath + kQuoteAndSwitches;
    if (!joinPlan) line += L"-noexperience ";
    line += L"-nowelcome ";
    line += L"/DIR=\"" + SetupDirArgument(installPath) + L"\"";
    return line;
}

std::wstring SetupDirArgument(const std::wstring& installPath) {
    const size_t end = installPath.find_last_not_of(L"\\/");
    std::wstring folder = end == std::wstring::npos ? std::wstring() : installPath.substr(0, end + 1);
    if (folder.size() == installPath.size()) return folder;  // no trailing separator
    // A root ("D:\", "\"): "." keeps it the root without a separator last.
    if (folder.empty() || folder.back() == L':') folder += L"\\.";
    return folder;
}

DownloadPhase ClassifyDownloadState(int state) {
    switch (state) {
        case 0:
        case 1:
        case 2:
            return DownloadPhase::Working;
        case 3:
        case 5:
            return DownloadPhase::Failed;
        case 4:
            return DownloadPhase::Ready;
        default:
            return DownloadPhase::Unknown;
    }
}

int ProgressPercent(const ProgressInputs& inputs) {
    if (!inputs.setupStarted) {
        if (!inputs.hasDownloader) return 0;
        const int download = std::clamp(inputs.downloadPercent, 0, 100);
        return download * 4 / 5;
    }
    if (inputs.hasSetupProcess) {
        // Unsigned arithmetic: the millisecond clock wraps after 49.7 days.
        const uint32_t seconds = (inputs.nowMs - inputs.setupStartMs) / 1000u;
        return 80 + static_cast<int>(std::min<uint32_t>(seconds, 19u));
    }
    return inputs.setupFinished ? 100 : 0;
}

std::string ExitCodeStatus(uint32_t exitCode) { return FormatInt64(exitCode); }

std::string StartFailureStatus(uint32_t systemError) { return "start:" + FormatInt64(systemError); }

}  // namespace install_runner
