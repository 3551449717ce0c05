// The download side of the installer's flows on the real installer under
// Wine, driven by clicks at positions the real layouts compute: the bar as
// the download and the setup go on, a custom folder with blanks and Chinese
// without the user-experience programme, a download server that is down or
// faulty, and the setup program an earlier run verified and remembered.
// What is checked is what a person and the peers see: the bar's pixels,
// the dialogs, the addresses opened, the file server's request log, the
// setup program's command line, the uninstall key and the telemetry story.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/install_runner_rules.h"
#include "demo_product_names.h"
#include "support/download_support.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/custom_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "pages/progress_view.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::Property;
using testing_support::BinDir;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

constexpr unsigned kGreen = 0x06B663, kTrack = 0xEEEEEE, kRed = 0xFF4D4F;

std::wstring Shot(const wchar_t* name) { return ScreenshotFolder(1.0) + name; }

// Close to the colour: the page's white is not the bar's track.
bool Near(const Screenshot& shot, POINT p, unsigned rgb) {
    return shot.Contains(RECT{p.x, p.y, p.x + 1, p.y + 1}, rgb, 6);
}

// The percentage the progress bar shows: the green part of its middle row,
// to the nearest percent of the bar's width; -1 when that row is not bar
// and track (the progress page is not on show).
int BarPercent(const Screenshot& shot) {
    const RECT bar = PageLayout::RectOf(CProgressView::ID_BAR);
    const LONG y = (bar.top + bar.bottom) / 2;
    const LONG width = bar.right - bar.left;
    LONG green = 0, track = 0;
    for (LONG x = bar.left; x < bar.right; ++x) {
        if (track == 0 && Near(shot, POINT{x, y}, kGreen)) {
            ++green;
        } else if (Near(shot, POINT{x, y}, kTrack)) {
            ++track;
        }
    }
    // A pixel at either rounded end may be neither.
    if (green + track < width - 2) return -1;
    return static_cast<int>((green * 100 + width / 2) / width);
}

// Which page is on show, told by pixels only that page has: the begin
// page's red warning line, the custom page's dark heading; the finished
// page once the setup program has installed the product (the uninstall
// key), by its green button where the custom page has its own.
bool Shows(HWND window, const RECT& where, unsigned rgb) {
    Screenshot shot(window, Shot(L"probe.png"));
    return shot.Contains(where, rgb);
}
bool WaitForBeginPage(HWND window) {
    return WaitUntil([&] { return Shows(window, PageLayout::RectOf(CBeginView::ID_WARNING), kRed); }, 8000);
}
bool WaitForCustomPage(HWND window) {
    return WaitUntil([&] { return Shows(window, PageLayout::RectOf(CCustomeView::ID_HEADING), 0x1A1A1A); }, 8000);
}
bool WaitForFinishedPage(HWND window, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            if (!UninstallKeyExists()) return false;
            Screenshot shot(window, Shot(L"probe.png"));
            return BarPercent(shot) < 0 && !shot.Contains(PageLayout::RectOf(CBeginView::ID_WARNING), kRed) &&
                   shot.Contains(PageLayout::RectOf(CFinishedView::ID_USE_NOW), kGreen);
        },
        timeoutMs);
}

// The same bytes with one changed in the middle: same length, other digest.
std::string Corrupted(std::string bytes) {
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    return bytes;
}

std::string Utf8(const wchar_t* text) { return WideToUtf8(text); }

// The text on the clipboard, as a person copies it from somewhere.
bool PutOnClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool placed = false;
    if (memory != nullptr) {
        memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!placed) GlobalFree(memory);
    }
    CloseClipboard();
    return placed;
}

std::vector<Json::Value> Events(const InstallerRun& run, const std::string& name) {
    return testing_support::Records(run.Telemetry(), "event", name);
}

std::vector<std::string> Strings(const std::vector<Json::Value>& events, const std::string& key) {
    std::vector<std::string> values;
    for (const Json::Value& event : events) values.push_back(Property(event, key).asString());
    return values;
}

// The names of the download side's story.
const std::vector<std::string> kDownloadStory = {
    "pConfirmInstall",    "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadResult", "vSoftInstallStart",
    "vSoftInstallError",  "vSoftInstallResult", "pCloseStartPage",    "vSoftQuit",           "action:0001:0002",
    "action:0007:0001",   "action:0007:0002",   "action:0010:0001",   "action:0010:0002"};

// The setup program of the first run, where config.ini says it is.
std::wstring CachedSetupPath() {
    wchar_t path[1024] = {};
    GetPrivateProfileStringW(L"General", L"path", L"", path, 1024, (Telmar() + L"config.ini").c_str());
    return path;
}
std::string CachedSetupMd5() {
    wchar_t md5[64] = {};
    GetPrivateProfileStringW(L"General", L"md5", L"", md5, 64, (Telmar() + L"config.ini").c_str());
    return WideToUtf8(md5);
}

class DownloadFlow : public InstallFlowTest {
protected:
    // Starts the installer and waits for its drawn begin page.
    HWND Start(std::unique_ptr<InstallerRun>& run) {
        run = std::make_unique<InstallerRun>();
        HWND window = WaitForDrawnPage(*run);
        EXPECT_NE(window, nullptr);
        return window;
    }

    // "立即安装", the finished page, its close button, the end of the run.
    void InstallNowToTheEnd(InstallerRun& run, HWND window) {
        Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
        ASSERT_TRUE(WaitForFinishedPage(window, 60000))
            << "the finished page was not reached: " << StoryText(run) << " key " << UninstallKeyExists();
        CloseFinishedPage(run, window);
    }

    // The error dialog that offers the retry, once it is up.
    HWND WaitForRetryDialog(const InstallerRun& run) {
        HWND dialog = WaitForWindow(L"ProgressChildCloseWnd", 30000);
        EXPECT_NE(dialog, nullptr) << StoryText(run);
        return dialog;
    }

    void CloseFinishedPage(InstallerRun& run, HWND window) {
        Click(window, PageLayout::CentreOf(CFinishedView::ID_CLOSE));
        ExpectQuits(run);
    }

    void ExpectQuits(InstallerRun& run) {
        DWORD code = 99;
        EXPECT_TRUE(run.WaitForExit(20000, &code)) << StoryText(run);
        EXPECT_EQ(code, 0u);
    }
};

}  // namespace

// A rate-limited download of a setup program of 4 MiB: each of the two
// ranges reaches the file 1 MiB at a time, side by side, so the bar shows
// 0, then 40 at half the download, then 80 when it is complete; it then
// counts the setup's seconds from 80 and never shows 100 on the progress
// page.
TEST_F(DownloadFlow, TheBarFollowsTheDownloadThenTheSetupsSeconds) {
    // The slow setup program padded to 4 MiB: two ranges of 2 MiB, each
    // written in the range workers' 1 MiB pieces.
    std::string program = ReadFileBytes(BinDir() + L"demo_setup_slow.exe");
    const size_t kMiB = 1024 * 1024;
    ASSERT_LT(program.size(), 4 * kMiB);
    program.resize(4 * kMiB, '\0');
    testing_support::TempFolder folder(L"Z:\\tmp\\");
    const std::wstring padded = folder / L"demo_setup_slow_padded.exe";
    testing_support::WriteFileBytes(padded, program);
    Json::Value tuning;
    tuning["rate"] = 1000000;  // per connection: about 1 s for each MiB
    ServeProgram(padded, true, tuning);

    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));

    struct Sample {
        int percent;
        bool setupReported;  // "vSoftInstallStart" was in the outbox before the picture
    };
    std::vector<Sample> samples;
    bool savedHalf = false;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        const bool setupReported = !Events(*run, "vSoftInstallStart").empty();
        Screenshot shot(window, Shot(L"progress_probe.png"));
        const int percent = BarPercent(shot);
        if (percent < 0) {
            if (!samples.empty()) break;  // the page after the progress page
            continue;
        }
        samples.push_back({percent, setupReported});
        if (FindWindowW(L"ProgressChildCloseWnd", nullptr) != nullptr) break;  // failed: the retry dialog
        if (percent == 40 && !savedHalf) savedHalf = Screenshot(window, Shot(L"progress_at_half.png")).ok();
    }
    ASSERT_FALSE(samples.empty());
    std::string seen;
    for (const Sample& s : samples) seen += std::to_string(s.percent) + (s.setupReported ? "s " : " ");
    SCOPED_TRACE("percent seen: " + seen);

    EXPECT_TRUE(WaitForFinishedPage(window, 10000));
    for (size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].percent, samples[i - 1].percent) << i;
    const auto count = [&](auto pred) { return std::count_if(samples.begin(), samples.end(), pred); };
    // The two ranges advance side by side, a MiB at a time: nothing, half
    // the download (40) for about a second, then all of it.
    EXPECT_EQ(samples.front().percent, 0);
    EXPECT_GE(count([](const Sample& s) { return s.percent == 40; }), 1);
    // Whole MiB of the four: 0, 20, 40, 60 or 80 while downloading.
    EXPECT_EQ(count([](const Sample& s) { return !s.setupReported && s.percent % 20 != 0; }), 0);
    // Until the setup starts at most 80; from then 80 and its seconds on.
    EXPECT_EQ(count([](const Sample& s) { return !s.setupReported && s.percent > 80; }), 0);
    EXPECT_EQ(count([](const Sample& s) { return s.setupReported && s.percent < 80; }), 0);
    EXPECT_GE(count([](const Sample& s) { return s.percent == 80; }), 1);
    EXPECT_GE(count([](const Sample& s) { return s.setupReported && s.percent > 80; }), 1);
    EXPECT_EQ(count([](const Sample& s) { return s.percent > 99; }), 0);

    // Two ranges, one connection each.
    std::vector<std::string> ranges = testing_support::RangesAsked(*server, 2);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-2097151", "bytes=2097152-4194303"}));

    CloseFinishedPage(*run, window);
    EXPECT_EQ(StoryOf(*run, kDownloadStory),
              (std::vector<std::string>{"pConfirmInstall", "action:0001:0002", "vSoftDownloadStart",
                                        "vSoftDownloadResult", "vSoftInstallStart", "vSoftInstallResult",
                                        "pCloseStartPage", "vSoftQuit"}));
    EXPECT_EQ(Strings(Events(*run, "vSoftDownloadResult"), "soft_download_status"),
              std::vector<std::string>{Utf8(L"下载成功")});
}

// A folder typed into the custom page's field, with blanks and Chinese, and
// the programme box unticked: the setup program gets the folder whole and
// "-noexperience " right before "-nowelcome ", and installs there. Leaving
// the programme stops the telemetry: nothing is reported after "vJoinPlan".
TEST_F(DownloadFlow, CustomFolderWithBlanksAndChineseWithoutTheProgramme) {
    const std::wstring typed = L"C:\\Program Files\\星岚 演示\\产品";
    const std::wstring folder = typed + L"\\Brisol\\澄明数据恢复专家";
    DeleteDirectoryTree(typed + L"\\");

    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_CUSTOM));
    ASSERT_TRUE(WaitForCustomPage(window));
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (edit = FindWindowExW(window, nullptr, L"Edit", nullptr)) != nullptr; }, 8000));
    const auto fieldText = [&] {
        wchar_t text[300] = {};
        SendMessageTimeoutW(edit, WM_GETTEXT, 300, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
        return std::wstring(text);
    };
    // Into the field, all of its text selected and the folder pasted over
    // it (xdotool's typing loses Chinese characters now and then); the click
    // on the heading takes the focus from the field, which applies it.
    ASSERT_TRUE(PutOnClipboard(typed));
    Click(window, PageLayout::CentreOf(CCustomeView::ID_EDIT));
    PressKeys(window, "End shift+Home ctrl+v");
    Click(window, PageLayout::CentreOf(CCustomeView::ID_HEADING));
    const bool applied = WaitUntil([&] { return fieldText() == folder; }, 5000);
    ASSERT_TRUE(applied) << WideToUtf8(fieldText());
    Click(window, PageLayout::CentreOf(CCustomeView::ID_PLAN));
    ASSERT_TRUE(run->WaitForEvent("vJoinPlan"));
    Screenshot(window, Shot(L"custom_page_chinese_folder.png"));
    Click(window, PageLayout::CentreOf(CCustomeView::ID_START));

    ASSERT_TRUE(WaitForFinishedPage(window, 60000)) << "the finished page was not reached";
    std::wstring location;
    ASSERT_TRUE(UninstallValue(L"InstallLocation", &location));
    EXPECT_EQ(location, folder + L"\\");
    EXPECT_TRUE(FileExists(folder + L"\\" + demo::kProductExe));
    const std::vector<std::string> lines = SetupCommandLines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_FALSE(CachedSetupPath().empty());
    // Run from its copy in the installer's work folder.
    const std::vector<std::wstring> copies = SetupCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(FileNameOfPath(copies[0]), FileNameOfPath(CachedSetupPath()));
    EXPECT_EQ(lines[0], WideToUtf8(install_runner::BuildSetupCommandLine(copies[0], folder, false)));
    EXPECT_NE(lines[0].find(" -noexperience -nowelcome /DIR=\"" + WideToUtf8(folder) + "\""), std::string::npos)
        << lines[0];
    CloseFinishedPage(*run, window);

    const std::vector<std::string> story = run->Story();
    ASSERT_FALSE(story.empty());
    EXPECT_EQ(story.back(), "vJoinPlan") << StoryText(*run);
    const auto plans = Events(*run, "vJoinPlan");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(Property(plans[0], "choose_join_plan").asBool(), false);
    RemoveUninstallKey();
    DeleteDirectoryTree(typed + L"\\");
}

// Down while the address is asked, then bytes that fail the check, then
// down again while the ranges are fetched: the retry dialog twice, then the
// manual-download dialog, whose "确认" opens the package's address; then
// the installer ends.
TEST_F(DownloadFlow, DownloadServerDownOrFaultyThreeTimesEndsInTheManualDownload) {
    OpenedRecord opened;
    RecordingHttpHandler handler;
    const std::string good = ReadFileBytes(BinDir() + L"demo_setup.exe");
    StopFileServer();

    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));

    HWND dialog = WaitForRetryDialog(*run);
    ASSERT_NE(dialog, nullptr);
    Screenshot(dialog, Shot(L"download_error_dialog.png"));
    ReplaceServedBytes(Corrupted(good));
    RestartFileServer();
    ASSERT_TRUE(server->ready());
    Click(dialog, PageLayout::CentreOf(ErrorView::ID_RETRY_NOW));  // 立即重试
    ASSERT_TRUE(run->WaitForStoryEntry("action:0007:0001", 1));

    dialog = WaitForRetryDialog(*run);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetsServed(), 2u);  // both ranges came, and failed the check
    StopFileServer();
    Click(dialog, PageLayout::CentreOf(ErrorView::ID_RETRY_NOW));
    ASSERT_TRUE(run->WaitForStoryEntry("action:0007:0001", 2));

    HWND reminder = WaitForWindow(L"ProgressDReminderWnd", 30000);
    ASSERT_NE(reminder, nullptr) << StoryText(*run);
    Screenshot(reminder, Shot(L"manual_download_dialog.png"));
    EXPECT_TRUE(run->Running());
    // The failure comes with the first range that finds the server gone;
    // the other range's error follows once its own connect gave up, unless
    // the download ended first.
    EXPECT_TRUE(run->WaitForStoryEntry("vSoftDownloadError", 4, 30000)) << StoryText(*run);
    run->WaitForStoryEntry("vSoftDownloadError", 5, 10000);
    Click(reminder, PageLayout::CentreOf(DownloadReminderView::ID_CONFIRM));  // 确认
    ExpectQuits(*run);
    EXPECT_EQ(opened.Lines(10000), std::vector<std::string>{"opened_recorder.exe\t" + setupUrl});

    const auto errors = Events(*run, "vSoftDownloadError");
    const bool bothRanges = errors.size() == 5;
    std::vector<std::string> story = {"pConfirmInstall", "action:0001:0002",
                                      // nothing answers at the address, nor at the built-in one
                                      "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadError",
                                      "vSoftDownloadError", "vSoftDownloadResult", "action:0007:0001",
                                      // the whole file came, with another digest
                                      "vSoftDownloadStart", "vSoftDownloadResult", "action:0007:0001",
                                      // the ranges find the server gone
                                      "vSoftDownloadStart", "vSoftDownloadError", "vSoftDownloadResult",
                                      "action:0010:0001", "vSoftQuit"};
    std::vector<std::string> statuses = {Utf8(L"重试次数过多"), Utf8(L"获取头信息失败"), Utf8(L"参数错误"),
                                         Utf8(L"连接错误")};
    const std::string query = Utf8(L"获取下载信息线程出错"), download = Utf8(L"下载线程出错");
    std::vector<std::string> types = {query, query, download, download};
    if (bothRanges) {
        story.insert(story.begin() + 12, "vSoftDownloadError");
        statuses.push_back(Utf8(L"连接错误"));
        types.push_back(download);
    }
    EXPECT_EQ(StoryOf(*run, kDownloadStory), story);
    EXPECT_EQ(Strings(errors, "error_status"), statuses);
    EXPECT_EQ(Strings(errors, "error_type"), types);
    const auto results = Events(*run, "vSoftDownloadResult");
    EXPECT_EQ(Strings(results, "soft_download_status"), std::vector<std::string>(3, Utf8(L"下载失败")));
    for (const Json::Value& result : results) EXPECT_EQ(Property(result, "download_time").asInt(), -1);
    EXPECT_FALSE(UninstallKeyExists());
}

// "稍后重试" after a failed check returns to the begin page; installing
// again from there downloads the whole file anew and installs.
TEST_F(DownloadFlow, DecliningARetryReturnsToTheBeginPageAndInstallNowGoesOn) {
    const std::string good = ReadFileBytes(BinDir() + L"demo_setup.exe");
    ReplaceServedBytes(Corrupted(good));

    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
    HWND dialog = WaitForRetryDialog(*run);
    ASSERT_NE(dialog, nullptr);
    ReplaceServedBytes(good);
    Click(dialog, PageLayout::CentreOf(ErrorView::ID_RETRY_LATER));  // 稍后重试
    ASSERT_TRUE(run->WaitForStoryEntry("action:0007:0002", 1));
    EXPECT_TRUE(WaitForNoWindow(L"ProgressChildCloseWnd"));
    ASSERT_TRUE(WaitForBeginPage(window));
    EXPECT_FALSE(UninstallKeyExists());

    ASSERT_NO_FATAL_FAILURE(InstallNowToTheEnd(*run, window));
    std::wstring location;
    EXPECT_TRUE(UninstallValue(L"InstallLocation", &location));
    EXPECT_EQ(SetupCommandLines().size(), 1u);
    // The second download asked from the start again: both ranges, or the
    // first one alone when its answer was the whole file (the served file
    // changed, and its validator with it) before the other range asked.
    const std::vector<std::string> ranges = testing_support::RangesAsked(*server, 4);
    ASSERT_GE(ranges.size(), 3u);
    ASSERT_LE(ranges.size(), 4u);
    std::vector<std::string> first(ranges.begin(), ranges.begin() + 2), again(ranges.begin() + 2, ranges.end());
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first[0].rfind("bytes=0-", 0), 0u) << first[0];
    for (const std::string& range : again) EXPECT_NE(std::find(first.begin(), first.end(), range), first.end()) << range;
    EXPECT_NE(std::find(again.begin(), again.end(), first[0]), again.end()) << "the first range from byte 0";
    EXPECT_EQ(StoryOf(*run, kDownloadStory),
              (std::vector<std::string>{"pConfirmInstall", "action:0001:0002", "vSoftDownloadStart",
                                        "vSoftDownloadResult", "action:0007:0002", "pConfirmInstall",
                                        "action:0001:0002", "vSoftDownloadStart", "vSoftDownloadResult",
                                        "vSoftInstallStart", "vSoftInstallResult", "pCloseStartPage", "vSoftQuit"}));
    EXPECT_EQ(Strings(Events(*run, "vSoftDownloadResult"), "soft_download_status"),
              (std::vector<std::string>{Utf8(L"下载失败"), Utf8(L"下载成功")}));
}

// A second run finds the setup program the first one verified and
// remembered in config.ini: it installs with no GET reaching the server.
TEST_F(DownloadFlow, ACachedVerifiedSetupFromAnEarlierRunIsReused) {
    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallNowToTheEnd(*run, window));
    const size_t firstGets = GetsServed();
    EXPECT_EQ(firstGets, 2u);
    const std::wstring cached = CachedSetupPath();
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(CachedSetupMd5(), FileMd5Hex(BinDir() + L"demo_setup.exe"));

    RemoveUninstallKey();  // the begin page again, not the reinstall page
    window = Start(run);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallNowToTheEnd(*run, window));
    EXPECT_EQ(GetsServed(), firstGets);
    EXPECT_TRUE(UninstallKeyExists());
    const std::vector<std::string> lines = SetupCommandLines();
    ASSERT_EQ(lines.size(), 2u);
    // The same switches; each run ran a copy in its own work folder.
    const auto switches = [](const std::string& line) { return line.substr(line.find("\" ")); };
    EXPECT_EQ(switches(lines[1]), switches(lines[0]));
    EXPECT_EQ(StoryOf(*run, kDownloadStory),
              (std::vector<std::string>{"pConfirmInstall", "action:0001:0002", "vSoftDownloadStart",
                                        "vSoftDownloadResult", "vSoftInstallStart", "vSoftInstallResult",
                                        "pCloseStartPage", "vSoftQuit"}));
    const auto results = Events(*run, "vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(Property(results[0], "soft_download_status").asString(), Utf8(L"存在本地文件"));
    EXPECT_EQ(Property(results[0], "download_time").asInt(), -1);
}

// Another program planted under the remembered name (its version new
// enough, its digest another) is not taken: the setup program is
// downloaded again over it, and the planted one never runs.
TEST_F(DownloadFlow, APlantedSetupWithAnotherDigestIsDownloadedAgain) {
    std::unique_ptr<InstallerRun> run;
    HWND window = Start(run);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallNowToTheEnd(*run, window));
    const std::wstring cached = CachedSetupPath();
    ASSERT_FALSE(cached.empty());
    const std::string planted = ReadFileBytes(BinDir() + L"demo_setup_fail2.exe");
    testing_support::WriteFileBytes(cached, planted);
    const size_t firstGets = GetsServed();

    RemoveUninstallKey();
    window = Start(run);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallNowToTheEnd(*run, window));
    EXPECT_EQ(GetsServed(), firstGets + 2);
    EXPECT_TRUE(UninstallKeyExists());
    const std::string md5 = FileMd5Hex(BinDir() + L"demo_setup.exe");
    EXPECT_EQ(FileMd5Hex(cached), md5);
    EXPECT_EQ(CachedSetupMd5(), md5);
    EXPECT_EQ(CachedSetupPath(), cached);
    // One line per run of the real setup program; the planted one (which
    // would exit 2) left none.
    EXPECT_EQ(SetupCommandLines().size(), 2u);
    EXPECT_EQ(StoryOf(*run, kDownloadStory),
              (std::vector<std::string>{"pConfirmInstall", "action:0001:0002", "vSoftDownloadStart",
                                        "vSoftDownloadResult", "vSoftInstallStart", "vSoftInstallResult",
                                        "pCloseStartPage", "vSoftQuit"}));
    EXPECT_EQ(Strings(Events(*run, "vSoftDownloadResult"), "soft_download_status"),
              std::vector<std::string>{Utf8(L"下载成功")});
}
