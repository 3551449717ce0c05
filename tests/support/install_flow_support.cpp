/*
 * Prepares the machine and local servers for a run of the real installer, steers its windows, and
 * reads back what the run left. SetUp serves a program first, then clears earlier installs;
 * TearDown clears them again. ServeProgram must start the file server before the package server,
 * because the package description carries the file server's address. The readers gather their
 * evidence from recorded files, work folders, the process list and telemetry, so they see a
 * moment's state and may need a wait before them.
 */
#include "support/install_flow_support.h"

#include <tlhelp32.h>

#include <algorithm>

#include "app/single_instance.h"
#include "demo_product_names.h"
#include "pages/begin_view.h"
#include "pages/dialogs.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/runner_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

namespace testing_support {

std::wstring Telmar() { return GetCacheFolder() + L"TELMAR\\"; }

namespace {

// The setup copies' folders ("setup<N>") in the installers' work folders.
std::vector<std::wstring> SetupCopyFolders() {
    std::vector<std::wstring> folders;
    for (const std::wstring& work : WorkFolders()) {
        FileFinderPtr finder = FindFirstEntry(work, L"setup*");
        for (bool more = finder != nullptr; more; more = NextEntry(finder.get())) {
            if (EntryIsDirectory(finder.get())) folders.push_back(EntryPath(finder.get()));
        }
    }
    // Sorted as text, across all work folders: within one of them setup10 comes before setup2.
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

void ForgetEarlierInstalls() {
    testing_support::ParkPointer();
    testing_support::RemoveUninstallKey();
    EXPECT_FALSE(testing_support::UninstallKeyExists());
    DeleteDirectoryTree(Telmar());
    // Copies a setup program left running still had when its installer ended.
    for (const std::wstring& folder : SetupCopyFolders()) DeleteDirectoryTree(folder);
}

void CloseProductAndForgetInstalls() {
    HWND product = FindWindowW(demo::kProductWindowClass, nullptr);
    // Posted, not sent, so a product that is slow to answer does not hold up the clean-up; nothing
    // here waits for its window to go.
    if (product) PostMessageW(product, WM_CLOSE, 0, 0);
    ForgetEarlierInstalls();
}

std::vector<std::string> SetupCommandLines() {
    std::vector<std::string> lines;
    FileFinderPtr finder = FindFirstEntry(Telmar(), L"*.command-line.txt");
    for (bool more = finder != nullptr; more; more = NextEntry(finder.get())) {
        // A file may hold several lines. The files are taken in the order the finder gives them,
        // which is not sorted by run.
        const std::string text = testing_support::ReadFileBytes(EntryPath(finder.get()));
        for (const std::string& line : SplitNarrow(text, "\n")) lines.push_back(line);
    }
    return lines;
}

std::vector<std::wstring> SetupCopies() {
    std::vector<std::wstring> copies;
    for (const std::wstring& folder : SetupCopyFolders()) {
        FileFinderPtr finder = FindFirstEntry(WithTrailingSlash(folder), L"*.exe");
        for (bool more = finder != nullptr; more; more = NextEntry(finder.get())) copies.push_back(EntryPath(finder.get()));
    }
    return copies;
}

std::string StoryText(const InstallerRun& run) {
    std::string text;
    for (const std::string& entry : run.Story()) text += entry + " ";
    return text;
}

std::vector<std::string> StoryOf(const InstallerRun& run, const std::vector<std::string>& names) {
    std::vector<std::string> seen;
    for (const std::string& entry : run.Story()) {
        // An entry must equal a name in full, and repeats are kept: with the names a and b, the
        // story "a x b a" gives "a b a".
        if (std::find(names.begin(), names.end(), entry) != names.end()) seen.push_back(entry);
    }
    return seen;
}

HWND WaitForDrawnPage(InstallerRun& run) {
    HWND window = run.WaitForMainWindow();
    if (window == nullptr) return nullptr;
    const bool drawn = testing_support::WaitUntil(
        [&] {
            testing_support::Screenshot shot(window, testing_support::ScreenshotFolder(1.0) + L"probe.png");
            // The mask drops the alpha byte, so opaque black (0xFF000000) counts as not drawn. In
            // an 800 by 500 picture the point is (400, 497). A failed screenshot has size 0, which
            // puts the point at (0, -3), outside the picture; that reads as 0 and the wait goes
            // on.
            return (shot.Pixel(POINT{shot.width() / 2, shot.height() - 3}) & 0xFFFFFF) != 0;
        },
        8000);
    return drawn ? window : nullptr;
}

std::vector<std::wstring> WorkFolders() {
    std::vector<std::wstring> folders;
    const std::wstring root = ChooseInstallRoot();
    FileFinderPtr finder = FindFirstEntry(root, L"BrisolPkg_*");
    for (bool more = finder != nullptr; more; more = NextEntry(finder.get())) folders.push_back(EntryPath(finder.get()));
    return folders;
}

namespace {

// A program of the system: its image lies in the Windows folder. A process
// that ended meanwhile (no image to ask for) runs no longer.
bool IsSystemProgram(DWORD pid, bool* running) {
    // The limited right is enough to ask for the image path. When the process cannot be opened,
    // running becomes false and RunningChildren leaves it out.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    wchar_t image[MAX_PATH * 2];
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator,
    // which the comparison below relies on.
    DWORD size = ARRAYSIZE(image);
    *running = process && QueryFullProcessImageNameW(process.get(), 0, image, &size);
    if (!*running) return false;
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, ARRAYSIZE(windows));
    if (length == 0 || length >= ARRAYSIZE(windows)) return false;
    const std::wstring folder = WithTrailingSlash(windows);
    return size > folder.size() && _wcsnicmp(image, folder.c_str(), folder.size()) == 0;
}

}  // namespace

std::vector<std::wstring> RunningChildren(DWORD parentPid) {
    std::vector<std::wstring> children;
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot gives an empty list, which the caller cannot tell from a process without
    // children.
    if (!snapshot) return children;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // The second test drops an entry that names itself as its parent.
        if (entry.th32ParentProcessID != parentPid || entry.th32ProcessID == parentPid) continue;
        bool running = false;
        // The call has to stand left of the &&, since it sets running, which is read after it.
        if (!IsSystemProgram(entry.th32ProcessID, &running) && running) children.push_back(entry.szExeFile);
    }
    return children;
}

// A manual-reset event: once set it stays set and lets every waiting program go, not just one. If
// the name already exists, the existing event is opened and the initial state given here is
// ignored, hence the reset below.
SetupHold::SetupHold() : event_(CreateEventW(nullptr, TRUE, FALSE, demo::kSetupHoldEvent)) {
    EXPECT_TRUE(event_) << GetLastError();
    // A hold left set by an earlier flow would let the programs go at once.
    if (event_) EXPECT_TRUE(ResetEvent(event_.get()));
}

SetupHold::~SetupHold() { Release(); }

// May be called more than once, as the destructor does after an explicit call: setting an event
// that is set changes nothing.
void SetupHold::Release() {
    if (event_) SetEvent(event_.get());
}

namespace {

// The helper program takes the numbers as decimal text, so WM_CLOSE without parameters is passed
// as "16 0 0". The result is the one RunProgram gives, with 10 seconds as the limit.
DWORD MessageMainWindow(UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* how) {
    return testing_support::RunProgram(testing_support::Quoted(BinDir() + L"send_message.exe") + L" " +
                                             kMainWindowClass + L" " + std::to_wstring(message) + L" " +
                                             std::to_wstring(wParam) + L" " + std::to_wstring(lParam) + L" " + how,
                                         10000);
}

}  // namespace

void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    EXPECT_EQ(MessageMainWindow(message, wParam, lParam, L"post"), 0u);
}

DWORD SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    return MessageMainWindow(message, wParam, lParam, L"send");
}

bool ClickDialog(const wchar_t* className, POINT client) {
    HWND dialog = testing_support::WaitForWindow(className);
    if (dialog == nullptr) return false;
    testing_support::Click(dialog, client);
    // IsWindow comes first because the dialog may be destroyed, not just hidden. The wait follows
    // this one handle, so a new dialog of the same class does not prolong it.
    return testing_support::WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 5000);
}

bool LaterThenCloseOnTheBeginPage(HWND window) {
    using testing_support::PageLayout;
    if (!ClickDialogButton(L"ProgressChildCloseWnd", ErrorView::ID_RETRY_LATER)) return false;
    // The begin page is on show once its red warning line is drawn.
    const bool beginShown = testing_support::WaitUntil(
        [&] {
            testing_support::Screenshot shot(window, testing_support::ScreenshotFolder(1.0) + L"probe.png");
            return shot.Contains(PageLayout::RectOf(CBeginView::ID_WARNING), 0xFF4D4F);
        },
        8000);
    // A click made now would land on whatever page is still up, at the place where the begin page
    // has its close button.
    if (!beginShown) return false;
    testing_support::Click(window, PageLayout::CentreOf(CBeginView::ID_CLOSE));
    return ClickDialogButton(L"BeginChildCloseWnd", WarnView::ID_CONFIRM);
}

std::vector<Json::Value> CollectedRecords(const testing_support::PeerFixture& collector, DWORD pid) {
    std::vector<Json::Value> records;
    Json::Reader reader;
    for (const std::string& text : SplitNarrow(collector.Read("events.jsonl", 0), "\n")) {
        Json::Value entry;
        // A line that does not parse is passed over, so one broken line does not lose the others.
        if (!reader.parse(text, entry)) continue;
        const Json::Value& line = entry["line"];
        // One collector may log several runs; the process id picks out the lines of the run asked
        // for.
        if (line["pid"].asUInt() == pid) records.push_back(line);
    }
    return records;
}

std::vector<std::string> EventNames(const std::vector<Json::Value>& records) {
    std::vector<std::string> names;
    for (const Json::Value& record : records) {
        // Records without an event name are left out, so the result can be shorter than records.
        if (record.isMember("event")) names.push_back(record["event"].asString());
    }
    return names;
}

void InstallFlowTest::SetUp() {
    ASSERT_TRUE(testing_support::InTestHarness());
    // Served (and its digest taken) first: under Wine, this program's first
    // CryptAcquireContext was seen to fail (NTE_PROV_TYPE_NOT_DEF) when it
    // came after the host programs and clean-up below, which left packages
    // without their MD5; once one call has succeeded, later ones do too.
    Serve(L"demo_setup");
    ForgetEarlierInstalls();
    // The setup program runs from a copy in the installer's work folder,
    // which goes with the installer: its runs are recorded in Telmar().
    SetEnvironmentVariableW(L"BRISOL_SETUP_RECORDS", Telmar().c_str());
}

namespace {
constexpr char kSetupRoute[] = "/dl/install.exe";
}

void InstallFlowTest::Serve(const std::wstring& variant, bool withMd5, const Json::Value& tuning) {
    ServeProgram(BinDir() + variant + L".exe", withMd5, tuning);
}

void InstallFlowTest::ServeProgram(const std::wstring& program, bool withMd5, const Json::Value& tuning) {
    const std::string md5 = withMd5 ? FileMd5Hex(program) : "";
    // An empty digest is right only when none was wanted: with withMd5 true and a failed digest,
    // this compares true with false and stops here.
    ASSERT_EQ(md5.empty(), !withMd5) << "no digest of " << WideToUtf8(program);
    // Both old servers go before new ones start. The package server's address is fixed, and
    // assigning a new fixture would construct it while the old one still held that address.
    packages.reset();
    server.reset();
    // Starts from a fresh configuration, so the rate, faults and port of an earlier Serve do not
    // carry over.
    serverConfig_ = testing_support::FileServerConfig();
    if (tuning.isMember("rate")) serverConfig_["rate"] = tuning["rate"];
    Json::Value& route = serverConfig_["routes"][kSetupRoute];
    route["file"] = files.Add("install.exe", testing_support::ReadFileBytes(program));
    if (tuning.isMember("faults")) route["faults"] = tuning["faults"];
    RestartFileServer();
    ASSERT_TRUE(server->ready());
    // A restart answers at the same address.
    serverConfig_["port"] = server->port();
    // Can be built only now, as the port is read from the running server.
    setupUrl = testing_support::BaseUrl(*server) + kSetupRoute;
    // The package host of the build is 127.0.0.80 in the test namespace.
    packages = std::make_unique<testing_support::PeerFixture>(
        "package_server.py",
        testing_support::PackageServerConfig(testing_support::Package(
            {setupUrl}, md5, WideToUtf8(demo::kProductVersion))));
    ASSERT_TRUE(packages->ready());
}

// Adds the bytes under the name the route was made with, so neither server is restarted and
// setupUrl stays valid.
void InstallFlowTest::ReplaceServedBytes(const std::string& bytes) { files.Add("install.exe", bytes); }

void InstallFlowTest::StopFileServer() { server.reset(); }

void InstallFlowTest::RestartFileServer() {
    // The old server must free the port first: the assignment below constructs the new fixture
    // before it would destroy the old one.
    server.reset();
    server = std::make_unique<testing_support::PeerFixture>("file_server.py", serverConfig_);
}

size_t InstallFlowTest::GetsServed() const {
    // A stopped server counts as no requests, so a count needed later is to be taken before
    // StopFileServer.
    if (!server) return 0;
    const std::vector<Json::Value> requests = testing_support::Requests(*server, 0, 0);
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [](const Json::Value& r) { return r["method"].asString() == "GET"; }));
}

// Servers the test did not stop are still up here; they go with the fixture afterwards.
void InstallFlowTest::TearDown() { CloseProductAndForgetInstalls(); }

}  // namespace testing_support
