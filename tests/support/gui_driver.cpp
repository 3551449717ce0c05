/*
 * Drives windows from tests the way a user would, through the real pointer, keyboard and screen,
 * and reads back what happened. Input and screen pictures go through host programs started by
 * RunHostProgram, and the pictures return as PNG files decoded with GDI+. A started installer is
 * followed by its process handle, its window and the telemetry lines it leaves, polled until a
 * condition holds or a timeout ends. The display factor, the http command and the record paths are
 * changed by guard objects whose destructors undo them, so a guard is made before the program that
 * depends on it and outlives it.
 */
#include "support/gui_driver.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "support/peer_fixture.h"
#include "build_settings.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

namespace testing_support {

namespace {

constexpr wchar_t kOpenedRecordVariable[] = L"BRISOL_OPENED_RECORD";
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";
// The LogPixels a ScopedLogPixels replaced; 0 when there was none.
constexpr wchar_t kSavedLogPixels[] = L"BrisolTestSavedLogPixels";
constexpr wchar_t kHttpCommandKey[] = L"http\\shell\\open\\command";

// Converts in two passes: the first call only measures, the second fills. The length is passed
// explicitly, so no terminating null is counted: the two bytes of "é" become one wide character.
std::wstring FromUtf8(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::wstring Number(long long value) { return AnsiToWide(FormatInt64(value)); }

POINT ToScreen(HWND window, POINT client) {
    ClientToScreen(window, &client);
    return client;
}

// FILETIME counts 100-nanosecond ticks from 1601. Subtracting the ticks up to 1970 and dividing by
// 10000 gives Unix milliseconds: 10000000 ticks past 1970 are 1000 ms. InstallerRun compares this
// with the time_ms of telemetry lines.
long long NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    return static_cast<long long>((ticks - 116444736000000000ULL) / 10000);
}

struct GdiplusSession {
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    ULONG_PTR token = 0;
};

}  // namespace

// Returns true only when the program ended in time with exit code 0; otherwise it prints the
// command with the code or "no end". The command becomes part of a double-quoted sh argument, so
// callers quote their own arguments with single quotes. A timeout stops the waiting, not the
// program.
bool RunHostProgram(const std::wstring& commandLine, DWORD timeoutMs) {
    // Wine starts a host program without a process handle to wait on: the
    // shell around it writes the exit code into a file once it ended.
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // Process id and counter together keep the file names of parallel test processes and of
    // successive calls apart.
    const std::wstring done = std::wstring(temp) + L"brisol-host-" + Number(GetCurrentProcessId()) + L"-" +
                              Number(counter++) + L".done";
    // Process ids come round again, so a file left by an earlier process could otherwise be read
    // as this call's exit code.
    DeleteFileW(done.c_str());
    HANDLE process = StartProcess(L"/bin/sh -c \"" + commandLine + L"; echo $? > '" + FromUtf8(UnixPathOf(done)) + L"'\"");
    if (process) CloseHandle(process);
    std::string code;
    const bool ended = WaitUntil(
        [&] {
            // The shell creates the file before echo writes into it, so an empty file still means
            // "not ended".
            code = ReadFileBytes(done);
            return !code.empty();
        },
        timeoutMs);
    DeleteFileW(done.c_str());
    if (!ended || ParseInt64(code) != 0) {
        std::printf("host program %ls: %s\n", commandLine.c_str(), ended ? code.c_str() : "no end");
        std::fflush(stdout);
        return false;
    }
    return true;
}

void MoveMouse(HWND window, POINT client) {
    const POINT at = ToScreen(window, client);
    RunHostProgram(L"/usr/bin/xdotool mousemove " + Number(at.x) + L" " + Number(at.y));
}

void ParkPointer() { RunHostProgram(L"/usr/bin/xdotool mousemove 0 0"); }

// Press, pause and release are given to one xdotool call, so the button is held for about 50 ms
// without a second program start in between.
void Click(HWND window, POINT client) {
    const POINT at = ToScreen(window, client);
    RunHostProgram(L"/usr/bin/xdotool mousemove " + Number(at.x) + L" " + Number(at.y) +
                   L" mousedown 1 sleep 0.05 mouseup 1");
}

// The pointer is first put over the window, in the middle of its top edge and 4 pixels down: a
// window spanning 100 to 500 with its top at 50 gets it at (300, 54). Unlike KeysToActiveWindow,
// this does not wait for the window to be in the foreground.
void PressKeys(HWND window, const std::string& keys) {
    RECT rect = ScreenRect(window);
    RunHostProgram(L"/usr/bin/xdotool mousemove " + Number((rect.left + rect.right) / 2) + L" " +
                   Number(rect.top + 4) + L" key " + AnsiToWide(keys));
}

// Sends nothing and returns false when the window does not reach the foreground in time, so the
// keys cannot land in another window that held it all along.
bool KeysToActiveWindow(HWND window, const std::string& keys, DWORD timeoutMs) {
    if (!testing_support::WaitUntil([&] { return GetForegroundWindow() == window; }, timeoutMs)) return false;
    return RunHostProgram(L"/usr/bin/xdotool key --delay 60 " + AnsiToWide(keys));
}

void TypeText(HWND window, const std::wstring& text) {
    (void)window;  // the text goes to the control with the focus
    // The text is wrapped in single quotes for the shell, so it must not contain quote characters
    // itself.
    RunHostProgram(L"/usr/bin/xdotool type --delay 20 '" + text + L"'");
}

HWND WaitForWindow(const wchar_t* className, DWORD timeoutMs) {
    HWND found = nullptr;
    // Visible for the system is not yet on the X screen: a click at once
    // could land on the window below. It is there once its middle is drawn.
    const std::wstring probe = ScreenshotFolder(1.0) + L"window_probe.png";
    // Each try takes a whole screenshot, including its 150 ms pause, so tries are slow. A black
    // middle counts as not yet drawn, and so does a failed capture, for which Pixel gives 0.
    WaitUntil(
        [&] {
            found = FindWindowW(className, nullptr);
            if (!found || !IsWindowVisible(found)) return false;
            Screenshot shot(found, probe);
            return (shot.Pixel(POINT{shot.width() / 2, shot.height() / 2}) & 0xFFFFFF) != 0;
        },
        timeoutMs);
    return found && IsWindowVisible(found) ? found : nullptr;
}

bool WaitForNoWindow(const wchar_t* className, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            HWND window = FindWindowW(className, nullptr);
            return !window || !IsWindowVisible(window);
        },
        timeoutMs);
}

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE OuterSize(HWND window) {
    const RECT rect = ScreenRect(window);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Captures the window's outer rectangle from the root window, so whatever covers the window is in
// the picture too. Pixel (0, 0) is the outer top left corner, while MoveMouse and Click take
// client coordinates; the two agree only for a window without a frame.
Screenshot::Screenshot(HWND window, const std::wstring& path) {
    // The picture must show what was drawn last: the window's paint has run.
    Sleep(150);
    const RECT rect = ScreenRect(window);
    width_ = rect.right - rect.left;
    height_ = rect.bottom - rect.top;
    // Removes an older picture at this path, so a failed capture cannot pass off the previous one
    // as new.
    DeleteFileW(path.c_str());
    const std::wstring crop = Number(width_) + L"x" + Number(height_) + L"+" + Number(rect.left) + L"+" +
                              Number(rect.top);
    if (!RunHostProgram(L"/usr/bin/import -window root -crop " + crop + L" +repage -type TrueColor 'PNG24:" + FromUtf8(UnixPathOf(path)) + L"'",
                        15000)) {
        return;
    }
    // GDI+ must be running before a Bitmap is made. The static session starts at the first capture
    // that gets this far and is shared by later ones until the process ends.
    static GdiplusSession session;
    Gdiplus::Bitmap bitmap(path.c_str());
    const Gdiplus::Status status = bitmap.GetLastStatus();
    if (status != Gdiplus::Ok) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::printf("screenshot %ls does not load: GDI+ status %d open %d err %lu\n", path.c_str(), static_cast<int>(status), f != INVALID_HANDLE_VALUE, GetLastError()); std::fflush(stdout);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        return;
    }
    // From here the size is the picture's own, not the window's, so the pixel index and the bounds
    // check in Pixel fit what was loaded.
    width_ = static_cast<int>(bitmap.GetWidth());
    height_ = static_cast<int>(bitmap.GetHeight());
    pixels_ = new std::vector<unsigned>(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Gdiplus::Color colour;
            bitmap.GetPixel(x, y, &colour);
            (*pixels_)[static_cast<size_t>(y) * width_ + x] = colour.GetValue();
        }
    }
}

Screenshot::~Screenshot() { delete pixels_; }

// Gives 0 outside the picture or when none was loaded. A loaded pixel carries alpha 0xFF on top,
// so real black is 0xFF000000 and stays distinct from 0.
unsigned Screenshot::Pixel(POINT client) const {
    if (!pixels_ || client.x < 0 || client.y < 0 || client.x >= width_ || client.y >= height_) return 0;
    return (*pixels_)[static_cast<size_t>(client.y) * width_ + client.x];
}

// True as soon as one pixel has red, green and blue each within tolerance of rgb. With rgb
// 0x102030 and tolerance 8, 0x182838 still matches and 0x192030 does not. Right and bottom edges
// are exclusive, and parts of the rectangle outside the picture are skipped.
bool Screenshot::Contains(const RECT& client, unsigned rgb, int tolerance) const {
    for (int y = client.top; y < client.bottom; ++y) {
        for (int x = client.left; x < client.right; ++x) {
            const unsigned p = Pixel(POINT{x, y});
            if (!p) continue;
            // The channels are made signed before subtracting; unsigned values would wrap around
            // when the pixel is darker than the wanted colour.
            const int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF);
            const int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((rgb >> 8) & 0xFF);
            const int db = static_cast<int>(p & 0xFF) - static_cast<int>(rgb & 0xFF);
            if (abs(dr) <= tolerance && abs(dg) <= tolerance && abs(db) <= tolerance) return true;
        }
    }
    return false;
}

std::wstring ScreenshotFolder(double scale) {
    wchar_t name[16] = {};
    std::swprintf(name, 16, L"%.1f", scale);
    const std::wstring folder = DirectoryOfPath(BinDir().substr(0, BinDir().size() - 1)) + L"screenshots\\" + name + L"\\";
    CreateDirectoryTree(folder);
    return folder;
}

// Number of ScopedLogPixels alive in this process. While it is above 0 a saved value belongs to a
// living scope and RestoreLeftOver must leave it alone.
int ScopedLogPixels::active_ = 0;

ScopedLogPixels::ScopedLogPixels(DWORD dpi) {
    // Must come before the count goes up, or it would do nothing. Without it, the value left by a
    // test that died would be read below as the user's own and saved over the real one.
    RestoreLeftOver();
    ++active_;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no desktop settings key";
        return;
    }
    DWORD previous = 0, size = sizeof previous;
    if (RegQueryValueExW(key, kLogPixels, nullptr, nullptr, reinterpret_cast<BYTE*>(&previous), &size) !=
        ERROR_SUCCESS) {
        previous = 0;
    }
    // Saved before the change: an end at any point after it is undone.
    RegSetValueExW(key, kSavedLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous), sizeof previous);
    RegSetValueExW(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(key);
}

ScopedLogPixels::~ScopedLogPixels() {
    --active_;
    Restore();
}

void ScopedLogPixels::RestoreLeftOver() {
    if (active_ == 0) Restore();
}

// Undoes a change from the saved value, and does nothing when there is none. If LogPixels was
// absent and a scope set 144, the saved 0 makes this delete LogPixels; a saved 96 would be written
// back.
void ScopedLogPixels::Restore() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
    DWORD saved = 0, size = sizeof saved;
    if (RegQueryValueExW(key, kSavedLogPixels, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved), &size) ==
        ERROR_SUCCESS) {
        if (saved == 0) {
            RegDeleteValueW(key, kLogPixels);
        } else {
            RegSetValueExW(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved), sizeof saved);
        }
        // Deleted last: if the process ends before this, the saved value is still there and the
        // next restore repeats the work.
        RegDeleteValueW(key, kSavedLogPixels);
    }
    RegCloseKey(key);
}

InstallerRun::InstallerRun() {
    // An installer of a flow at another display factor is never wanted.
    ScopedLogPixels::RestoreLeftOver();
    // Taken before the start, so that no line written by the new process can be older than it.
    startMs_ = NowMs();
    process_ = StartProcess(Quoted(BinDir() + settings::kInstallerNameW + L".exe"), &pid_);
}

// Ends an installer that is still running and waits up to 10 seconds for it to be gone, so it does
// not reach into the next test. Without a process handle there is nothing to do.
InstallerRun::~InstallerRun() {
    if (!process_) return;
    if (!WaitForExit(0)) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
}

// Checks visibility only, by window class and not by process id. Unlike WaitForWindow it does not
// look at the screen, so the window may not be drawn yet.
HWND InstallerRun::WaitForMainWindow(DWORD timeoutMs) {
    HWND window = nullptr;
    WaitUntil(
        [&] {
            window = FindWindowW(kMainWindowClass, nullptr);
            return window && IsWindowVisible(window);
        },
        timeoutMs);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// On a timeout it returns false and leaves exitCode untouched.
bool InstallerRun::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    DWORD code = 0;
    if (!testing_support::WaitForExit(process_, timeoutMs, &code)) return false;
    if (exitCode) *exitCode = code;
    return true;
}

bool InstallerRun::Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::vector<Json::Value> InstallerRun::Telemetry() const {
    std::vector<Json::Value> lines;
    // Process ids are reused: the time tells this run from earlier ones.
    for (const Json::Value& line : testing_support::OutboxLines(GetCacheFolder() + L"Zel\\")) {
        if (line["pid"].asUInt() == pid_ && line["time_ms"].asInt64() >= startMs_) lines.push_back(line);
    }
    return lines;
}

// Boils this run's telemetry down to short texts in the order of the lines. An event gives its
// name; an action gives "action" followed by its fields of tag 10, then tag 11, so fields "a" and
// "b" become "action:a:b". Other records are left out.
std::vector<std::string> InstallerRun::Story() const {
    std::vector<std::string> story;
    for (const Json::Value& line : Telemetry()) {
        if (line.isMember("event")) {
            story.push_back(line["event"].asString());
        } else if (line["record"].asString() == "action") {
            std::string text = "action";
            for (int tag : {10, 11}) {
                for (const std::string& field : testing_support::FieldTexts(line, tag)) text += ":" + field;
            }
            story.push_back(text);
        }
    }
    return story;
}

bool InstallerRun::WaitForEvent(const std::string& name, DWORD timeoutMs) const {
    return WaitUntil([&] { return !testing_support::Records(Telemetry(), "event", name).empty(); }, timeoutMs);
}

// The telemetry is read afresh at each try. More than count matching entries also satisfy it, so
// it cannot prove that an entry came exactly count times.
bool InstallerRun::WaitForStoryEntry(const std::string& entry, size_t count, DWORD timeoutMs) const {
    return WaitUntil(
        [&] {
            const auto story = Story();
            return static_cast<size_t>(std::count(story.begin(), story.end(), entry)) >= count;
        },
        timeoutMs);
}

OpenedRecord::OpenedRecord() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"brisol-opened-" + Number(GetCurrentProcessId()) + L"-" +
            Number(static_cast<long long>(GetTickCount64())) + L".txt";
    DeleteFileW(path_.c_str());
    // The path is published in two ways: child processes started from now on inherit the variable,
    // while the pointer file beside the recorder can also be found by a process that did not
    // inherit it. There is one pointer file per binary folder, so a second record alive at the
    // same time would replace the first one's path.
    SetEnvironmentVariableW(kOpenedRecordVariable, path_.c_str());
    WriteFileBytes(OpenedRecordPointer(), WideToUtf8(path_));
}

OpenedRecord::~OpenedRecord() {
    SetEnvironmentVariableW(kOpenedRecordVariable, nullptr);
    DeleteFileW(OpenedRecordPointer().c_str());
    DeleteFileW(path_.c_str());
}

// Waits only until the file has some content. Lines written later need another call.
std::vector<std::string> OpenedRecord::Lines(DWORD waitMs) const {
    WaitUntil([&] { return !ReadFileBytes(path_).empty(); }, waitMs);
    return SplitNarrow(ReadFileBytes(path_), "\n");
}

// The server runs on a loopback address and lives as long as the returned fixture. Both sizes are
// texts of byte counts, 1 MiB and 4 MiB.
std::unique_ptr<testing_support::PeerFixture> PackageServer(const std::string& version) {
    Json::Value config;
    config["address"] = "127.0.0.80";
    config["port"] = settings::kPackagePort;
    config["mode"] = "ok";
    config["package"]["info"]["package_name"] = WideToUtf8(L"澄明数据恢复专家");
    config["package"]["info"]["version"] = version;
    config["package"]["info"]["size"] = "1048576";
    config["package"]["info"]["origin_size"] = "4194304";
    config["package"]["info"]["md5"] = "900150983cd24fb0d6963f7d28e17f72";
    // Set explicitly as an array, because an untouched Json::Value would be written as null
    // instead of an empty list.
    config["package"]["urls"] = Json::Value(Json::arrayValue);
    return std::make_unique<testing_support::PeerFixture>("package_server.py", config);
}

std::wstring RecordingProgram() { return BinDir() + L"opened_recorder.exe"; }

std::wstring OpenedRecordPointer() { return BinDir() + L"opened_recorder.record"; }

RecordingHttpHandler::RecordingHttpHandler() {
    wchar_t value[1024] = {};
    LONG size = sizeof value;
    hadPrevious_ = RegQueryValueW(HKEY_CLASSES_ROOT, kHttpCommandKey, value, &size) == ERROR_SUCCESS;
    previous_ = value;
    // The shell puts the opened address in place of %1; the quotes keep it a single argument.
    const std::wstring command = Quoted(RecordingProgram()) + L" \"%1\"";
    RegSetValueW(HKEY_CLASSES_ROOT, kHttpCommandKey, REG_SZ, command.c_str(),
                 static_cast<DWORD>(command.size() * sizeof(wchar_t)));
}

RecordingHttpHandler::~RecordingHttpHandler() {
    // An earlier command is written back. If there was none, the whole open key goes, so no
    // command pointing at the recorder stays behind.
    if (hadPrevious_) {
        RegSetValueW(HKEY_CLASSES_ROOT, kHttpCommandKey, REG_SZ, previous_.c_str(),
                     static_cast<DWORD>(previous_.size() * sizeof(wchar_t)));
    } else {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"http\\shell\\open");
    }
}

}  // namespace testing_support
