// What the install runner decides without touching the system: the setup
// command line, the percentage shown while downloading and installing, the
// meaning of a downloader state and the texts it reports. No Win32 here:
// this file is also built natively.
#pragma once

#include <cstdint>
#include <string>

namespace install_runner {

// Telemetry of the runner (string values in UTF-8).
constexpr const char kDownloadFailedText[] = "下载失败";

// The setup program's switches after its quoted path: the four standard
// switches, then -noexperience when the user declined the programme, then
// -nowelcome and the quoted install folder, one blank between each.
std::wstring BuildSetupCommandLine(const std::wstring& setupPath, const std::wstring& installPath,
                                   bool joinPlan);

// The folder as it goes between the quotes of /DIR="...": without trailing
// separators, since the C runtime's parser of the setup program reads a
// backslash before the closing quote as an escaped quote ("D:\a\" would
// swallow the quote and run to the end of the line). A root keeps a form
// that still names the root: "D:\" becomes "D:\." ("D:" alone would be
// the current folder of drive D), "\" becomes "\.".
std::wstring SetupDirArgument(const std::wstring& installPath);

// Downloader states as Poll returns them: 0, 1, 2 still working; 3 (being
// destroyed) and 5 failed; 4 downloaded and verified; anything else means
// nothing to the runner.
enum class DownloadPhase { Working, Failed, Ready, Unknown };
DownloadPhase ClassifyDownloadState(int state);

// The runner's state as the progress refresh reads it.
struct ProgressInputs {
    bool hasDownloader = false;
    int downloadPercent = 0;  // the downloader's 0..100
    bool setupStarted = false;
    bool hasSetupProcess = false;
    bool setupFinished = false;
    uint32_t nowMs = 0;          // timeGetTime
    uint32_t setupStartMs = 0;   // timeGetTime when the setup program started
};

// The download fills 0..80; while the setup runs, 80 plus its whole
// seconds, at most 99; 100 only once the setup program ended with 0.
int ProgressPercent(const ProgressInputs& inputs);

// "error_status" of a setup program that ended: its exit code as an
// unsigned 32-bit decimal.
std::string ExitCodeStatus(uint32_t exitCode);
// "error_status" of a setup program that could not be started: the system
// error of the failed start, prefixed so it is never read as an exit code.
std::string StartFailureStatus(uint32_t systemError);

}  // namespace install_runner
