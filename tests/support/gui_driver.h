// Driving the real installer as a person does, from a test program under
// Wine: the X server's pointer and keyboard through xdotool, screenshots
// through ImageMagick's import (both host programs, started like any other
// child), windows found by their class, and the telemetry the run left.
#pragma once

#include <windows.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {
class PeerFixture;
}

namespace testing_support {

// Runs a host program (a Unix path and its arguments) and waits for it;
// false when it could not start, failed or took longer than timeoutMs.
bool RunHostProgram(const std::wstring& commandLine, DWORD timeoutMs = 10000);

// The pointer to a client point of a window (its screen position is the X
// root's), pressing and releasing the left button there.
void MoveMouse(HWND window, POINT client);
// The pointer to the screen's top-left corner, away from every window (a
// window that appears under it would show a hovered button).
void ParkPointer();
void Click(HWND window, POINT client);
// Keys in xdotool's names ("alt+F4", "Escape", "Return", "Down"); the
// pointer is moved over the window first, where the keys then go.
void PressKeys(HWND window, const std::string& keys);
// Keys for the active window only: with the prefix's Managed=N, keys reach
// a window only while it is the active one (no window manager activates
// it), and lost keys give no error. Waits until window is the foreground
// window, then sends the keys without moving the pointer; false when it
// never became active.
bool KeysToActiveWindow(HWND window, const std::string& keys, DWORD timeoutMs = 10000);
// Text typed as characters (Chinese reaches the window as WM_CHAR).
void TypeText(HWND window, const std::wstring& text);

// The first visible top-level window of a class (the title is the class for
// every window of the installer) once the screen shows it, waiting up to
// timeoutMs.
HWND WaitForWindow(const wchar_t* className, DWORD timeoutMs = 15000);
// Waits until no visible window of the class is left.
bool WaitForNoWindow(const wchar_t* className, DWORD timeoutMs = 15000);
SIZE OuterSize(HWND window);
RECT ScreenRect(HWND window);

// A screenshot of one window as the screen shows it, saved as PNG.
class Screenshot {
public:
    // Takes the picture of the window's screen rectangle into path.
    Screenshot(HWND window, const std::wstring& path);
    ~Screenshot();
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool ok() const { return pixels_ != nullptr; }
    // 0xAARRGGBB at a client point; 0 outside the picture.
    unsigned Pixel(POINT client) const;
    // Whether any pixel of the client rectangle is within tolerance of rgb.
    bool Contains(const RECT& client, unsigned rgb, int tolerance = 24) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<unsigned>* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Where screenshots of the flows are kept: <build>\screenshots\<scale>\.
std::wstring ScreenshotFolder(double scale);

// The display's logical pixels per inch (the prefix's LogPixels) for the
// installers started while this object lives. The value it replaced waits
// beside it in the registry until it is put back, so that a test ended
// before (killed at its time-out) is undone by the next InstallerRun.
class ScopedLogPixels {
public:
    explicit ScopedLogPixels(DWORD dpi);
    ~ScopedLogPixels();
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

    // Puts back the value an ended test left changed; nothing while a
    // ScopedLogPixels of this process lives.
    static void RestoreLeftOver();

private:
    static void Restore();
    static int active_;
};

// One run of the real installer, started with the recording programs'
// files in its environment; ended at the latest when this object goes.
class InstallerRun {
public:
    InstallerRun();
    ~InstallerRun();
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD pid() const { return pid_; }
    // The main window once it is visible.
    HWND WaitForMainWindow(DWORD timeoutMs = 30000);
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
    bool Running() const;
    // The telemetry lines this run left in the cache folder's outbox, in order.
    std::vector<Json::Value> Telemetry() const;
    // The event names and the action records ("action:<view>:<code>") of the
    // run, in order; events of start and quit included.
    std::vector<std::string> Story() const;
    // Waits until the run has sent the event (the outbox is written a
    // moment after the call).
    bool WaitForEvent(const std::string& name, DWORD timeoutMs = 10000) const;
    // Waits until the story holds entry ("action:0007:0001") count times.
    bool WaitForStoryEntry(const std::string& entry, size_t count, DWORD timeoutMs = 10000) const;

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    long long startMs_ = 0;
};

// Addresses and programs the installer opened, as the recording program
// (the prefix's http handler and the installed product stand-in) wrote them.
class OpenedRecord {
public:
    // Points the installer's environment at a new file, and the recording
    // program's pointer file (OpenedRecordPointer) for the starts by the
    // desktop shell, which do not inherit that environment.
    OpenedRecord();
    ~OpenedRecord();
    OpenedRecord(const OpenedRecord&) = delete;
    OpenedRecord& operator=(const OpenedRecord&) = delete;
    // One line per start: the program's own name, a tab, its argument.
    std::vector<std::string> Lines(DWORD waitMs = 0) const;

private:
    std::wstring path_;
};

// The prefix's handler of http addresses is the recording program while
// this object lives.
class RecordingHttpHandler {
public:
    RecordingHttpHandler();
    ~RecordingHttpHandler();
    RecordingHttpHandler(const RecordingHttpHandler&) = delete;
    RecordingHttpHandler& operator=(const RecordingHttpHandler&) = delete;

private:
    std::wstring previous_;
    bool hadPrevious_ = false;
};

// The package server of the test namespace (the installer's package host is
// 127.0.0.80 there) offering a package of version.
std::unique_ptr<testing_support::PeerFixture> PackageServer(const std::string& version);

// The recording program, which also carries the installed product's version
// resource (3.1.3.177).
std::wstring RecordingProgram();
// The file beside it that names the record of an OpenedRecord.
std::wstring OpenedRecordPointer();

}  // namespace testing_support
