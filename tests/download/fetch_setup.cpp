// fetch_setup.exe: fetches the setup program the way the progress page and
// the install runner do, with the real package worker and CDownloader
// (Start, Poll every 50 ms, Start again after a failure, at most three
// starts), and prints one JSON line:
//   {"state":N,"path":"...","bytes":N,"md5":"...","seconds":F,"starts":N,"peak_working_set":N,
//    "downloaded":N,"stopped":B,"first_block":F,"written":F}
// first_block and written: the seconds until the first block was written and
// until every range was (the check then follows), as the 50 ms polls see
// them; -1 when not reached.
// It uses the build's settings (the package server, the built-in URL) and
// the user's cache folder. Exit code 0 when the file is ready, else 1.
// --stop-after-bytes N ends it (as the installer ends: the downloader
// released mid-way, its resume record left behind) once N bytes are
// written; exit code 2 then. The next run resumes.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include <json/json.h>

#include "app/global_settings.h"
#include "app/installer_state.h"
#include "download/downloader.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/work_folder.h"
#include "telemetry/logger_server.h"

namespace {

constexpr int kMaxStarts = 3;
constexpr DWORD kPollMs = 50;
// Every wait of the engine is bounded; this only guards against a hang.
constexpr ULONGLONG kGiveUpMs = 60 * 60 * 1000;

// A JSON string of UTF-8 text.
std::string JsonText(const std::string& utf8) { return Json::valueToQuotedString(utf8.c_str()); }

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int64_t stopAfter = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wstring(argv[i]) == L"--stop-after-bytes") stopAfter = ParseInt64(WideToUtf8(argv[i + 1]));
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    CreateGlobalSettings();
    GetInstallerState().settings->logger = GetLoggerServer();
    SetPkgInfoLogger(GetLoggerServer());
    GetPkgInfo();  // the package worker starts asking at once, as at installer start

    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    IDownloader* downloader = CreateDownloader(GetLoggerServer(), GetWorkFolder());
    CDownloader* engine = static_cast<CDownloader*>(downloader);
    int state = DOWNLOAD_FAILED;
    int starts = 0;
    bool stopped = false;
    LARGE_INTEGER firstBlock{}, written{};
    const ULONGLONG giveUp = GetTickCount64() + kGiveUpMs;
    while (downloader != nullptr && starts < kMaxStarts) {
        ++starts;
        if (!downloader->Start()) break;
        do {
            Sleep(kPollMs);
            state = downloader->Poll();
            if (firstBlock.QuadPart == 0 && engine->downloadedBytes() > 0) QueryPerformanceCounter(&firstBlock);
            if (written.QuadPart == 0 && (state == DOWNLOAD_VERIFYING || state == DOWNLOAD_READY)) {
                QueryPerformanceCounter(&written);
            }
            stopped = stopAfter > 0 && state == DOWNLOAD_RUNNING && engine->downloadedBytes() >= stopAfter;
        } while (!stopped && state != DOWNLOAD_READY && state != DOWNLOAD_FAILED && state != DOWNLOAD_DESTROYING &&
                 GetTickCount64() < giveUp);
        if (state == DOWNLOAD_READY || stopped) break;
    }
    QueryPerformanceCounter(&end);

    std::wstring path;
    std::string md5;
    const int64_t downloaded = downloader != nullptr ? engine->downloadedBytes() : 0;
    if (stopped) {
        // Ended mid-way, as the installer ends: nothing to hash.
        path = downloader->GetFilePath();
        downloader->Release();
        downloader = nullptr;
    } else if (downloader != nullptr) {
        path = downloader->GetFilePath();
        HANDLE held = downloader->GetVerifiedFile();
        md5 = held != INVALID_HANDLE_VALUE ? FileMd5HexOfHandle(held) : FileMd5Hex(path);
    }
    const int64_t bytes = path.empty() ? 0 : FileSizeOf(path);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

    char seconds[32], firstBlockSeconds[32], writtenSeconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", Seconds(begin, end));
    std::snprintf(firstBlockSeconds, sizeof firstBlockSeconds, "%.3f",
                  firstBlock.QuadPart != 0 ? Seconds(begin, firstBlock) : -1.0);
    std::snprintf(writtenSeconds, sizeof writtenSeconds, "%.3f", written.QuadPart != 0 ? Seconds(begin, written) : -1.0);
    const std::string line = "{\"state\":" + FormatInt64(state) + ",\"path\":" + JsonText(WideToUtf8(path)) +
                             ",\"bytes\":" + FormatInt64(bytes) + ",\"md5\":" + JsonText(md5) +
                             ",\"seconds\":" + seconds + ",\"starts\":" + FormatInt64(starts) +
                             ",\"peak_working_set\":" + FormatInt64(static_cast<int64_t>(memory.PeakWorkingSetSize)) +
                             ",\"downloaded\":" + FormatInt64(downloaded) + ",\"stopped\":" +
                             (stopped ? "true" : "false") + ",\"first_block\":" + firstBlockSeconds +
                             ",\"written\":" + writtenSeconds + "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);

    if (downloader != nullptr) downloader->Release();
    StopPkgInfoWorker();
    DestroyGlobalSettings();
    WSACleanup();
    return stopped ? 2 : state == DOWNLOAD_READY ? 0 : 1;
}
