// Pieces of the flows on the real installer: the demo setup program served
// by a loopback file server and described by the reference package server,
// the setup program's record of its command lines, and the run's story.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/download_support.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "platform/unique_handle.h"

namespace testing_support {

// The installer's download folder in the prefix's cache folder.
std::wstring Telmar();

// Where every flow on the real installer starts and leaves the machine: no
// product installed, no setup program remembered in Telmar() (the next
// run would reuse it instead of downloading), the pointer away from every
// window (one that appears under it shows a hovered widget). The end also
// closes a product window the flow started.
void ForgetEarlierInstalls();
void CloseProductAndForgetInstalls();

// The command lines the setup program recorded in Telmar(), one per run
// (the flows' setup programs record there wherever they run from).
std::vector<std::string> SetupCommandLines();
// The copies of the verified setup program the installers ran, in their
// work folders' "setup<N>" folders.
std::vector<std::wstring> SetupCopies();

// The run's story in one line, for failure messages.
std::string StoryText(const testing_support::InstallerRun& run);

// The entries of the story that are among names, in the story's order.
std::vector<std::string> StoryOf(const testing_support::InstallerRun& run, const std::vector<std::string>& names);

// The main window once its page is drawn (no longer black at the middle
// of its lower edge); nullptr when it did not come.
HWND WaitForDrawnPage(testing_support::InstallerRun& run);

// The installer's work folders ("BrisolPkg_<seconds>" in the install root)
// that exist now.
std::vector<std::wstring> WorkFolders();

// The file names of the running programs that the process parentPid
// started, less the system's own programs (Wine starts its explorer.exe,
// the desktop and notification area, as a child of the first program that
// needs them).
std::vector<std::wstring> RunningChildren(DWORD parentPid);

// Holds the held demo setup programs (demo_setup_held*) right after they
// recorded their command line, until Release(); released at the latest
// when it goes, so no held program outlives the flow.
class SetupHold {
public:
    SetupHold();
    ~SetupHold();
    SetupHold(const SetupHold&) = delete;
    SetupHold& operator=(const SetupHold&) = delete;

    void Release();

private:
    UniqueHandle event_;
};

// Posts a message to the installer's main window from another process, as
// the shell does for the notification icon's clicks.
void PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Sends it, as the system sends the session's end; the helper's exit code
// (0 once the window answered).
DWORD SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

// Clicks a point of the installer's dialog of a window class once it is
// on the screen, then waits until that dialog is hidden or gone (a dialog
// of the same class that follows is another window); false when it did not
// come or stayed.
bool ClickDialog(const wchar_t* className, POINT client);

// A button of the dialog, by the id its view names.
template <typename Id>
bool ClickDialogButton(const wchar_t* className, Id button) {
    return ClickDialog(className, testing_support::PageLayout::CentreOf(button));
}

// From the progress page's error dialog out: its "稍后重试", then on the
// begin page the close button and the confirmation's "确认"; false when a
// step did not come.
bool LaterThenCloseOnTheBeginPage(HWND window);

// The records of the telemetry collector's log that the process pid sent,
// in the order they arrived.
std::vector<Json::Value> CollectedRecords(const testing_support::PeerFixture& collector, DWORD pid);

// The event names of records, in order.
std::vector<std::string> EventNames(const std::vector<Json::Value>& records);

// The demo stack of a flow: no product installed, an empty download
// folder, bin\demo_setup.exe served at /dl/install.exe with its MD5.
class InstallFlowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves bin\<variant>.exe instead, described with its MD5 or without
    // one (then only a pinned signature lets it run). tuning may give the
    // file server a "rate" (bytes per second per connection) and the
    // route's "faults" (file_server.py).
    void Serve(const std::wstring& variant, bool withMd5 = true, const Json::Value& tuning = Json::Value());
    // The same with the program at path.
    void ServeProgram(const std::wstring& path, bool withMd5, const Json::Value& tuning);
    // What the file server answers from now on at the setup's address: the
    // package description (length, MD5) stays as Serve made it.
    void ReplaceServedBytes(const std::string& bytes);
    // The download server goes down, and comes back on the same port.
    void StopFileServer();
    void RestartFileServer();
    // The GET requests that reached the file server since it (re)started.
    size_t GetsServed() const;

    // The address the package description gives for the setup program.
    std::string setupUrl;
    testing_support::ServedFiles files;
    std::unique_ptr<testing_support::PeerFixture> server;
    std::unique_ptr<testing_support::PeerFixture> packages;

private:
    Json::Value serverConfig_;  // the file server's, for a restart
};

}  // namespace testing_support
