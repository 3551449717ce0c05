#include "runner/install_flow_support.h"

#include <algorithm>

#include "demo_product_names.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "runner/runner_support.h"
#include "win/test_support.h"

namespace install_flow {

using gui_testing::InstallerRun;
using testing_support::BinDir;

std::wstring Telmar() { return GetCacheFolder() + L"TELMAR\\"; }

std::vector<std::string> SetupCommandLines() {
    std::vector<std::string> lines;
    // With no matching file the finder is null and the result is empty. Lines keep their order
    // within a file, while the files come in the order the search yields them.
    FileFinderPtr finder = FindFirstEntry(Telmar(), L"*.command-line.txt");
    for (bool more = finder != nullptr; more; more = NextEntry(finder.get())) {
        const std::string text = testing_support::ReadFileBytes(EntryPath(finder.get()));
        for (const std::string& line : SplitNarrow(text, "\n")) lines.push_back(line);
    }
    return lines;
}

std::string StoryText(const InstallerRun& run) {
    std::string text;
    for (const std::string& entry : run.Story()) text += entry + " ";
    return text;
}

// Repeated entries are kept, so a test can count them: a story of a, b, a filtered by {a} gives a,
// a. The order of names has no effect.
std::vector<std::string> StoryOf(const InstallerRun& run, const std::vector<std::string>& names) {
    std::vector<std::string> seen;
    for (const std::string& entry : run.Story()) {
        if (std::find(names.begin(), names.end(), entry) != names.end()) seen.push_back(entry);
    }
    return seen;
}

HWND WaitForDrawnPage(InstallerRun& run) {
    HWND window = run.WaitForMainWindow();
    if (window == nullptr) return nullptr;
    const bool drawn = testing_support::WaitUntil(
        [&] {
            gui_testing::Screenshot shot(window, gui_testing::ScreenshotFolder(1.0) + L"probe.png");
            // Samples one pixel at the middle, three rows above the lower edge: (300, 397) in a
            // 600 by 400 shot. The mask drops the top byte, so only the colour bits decide whether
            // it is still black.
            return (shot.Pixel(POINT{shot.width() / 2, shot.height() - 3}) & 0xFFFFFF) != 0;
        },
        8000);
    return drawn ? window : nullptr;
}

void InstallFlowTest::SetUp() {
    ASSERT_TRUE(testing_support::InTestHarness());
    gui_testing::ParkPointer();
    runner_testing::RemoveUninstallKey();
    DeleteDirectoryTree(Telmar());
    Serve(L"demo_setup");
}

void InstallFlowTest::Serve(const std::wstring& variant, bool withMd5) {
    packages.reset();
    server.reset();
    const std::wstring program = BinDir() + variant + L".exe";
    Json::Value config = download_testing::FileServerConfig();
    config["routes"]["/dl/install.exe"]["file"] = files.Add("install.exe", testing_support::ReadFileBytes(program));
    server = std::make_unique<download_testing::PeerFixture>("file_server.py", config);
    ASSERT_TRUE(server->ready());
    // The package host of the build is 127.0.0.80 in the test namespace.
    packages = std::make_unique<download_testing::PeerFixture>(
        "package_server.py", download_testing::PackageServerConfig(download_testing::Package(
                                 {download_testing::BaseUrl(*server) + "/dl/install.exe"},
                                 withMd5 ? FileMd5Hex(program) : "", WideToUtf8(demo::kProductVersion))));
    ASSERT_TRUE(packages->ready());
}

void InstallFlowTest::TearDown() {
    HWND product = FindWindowW(demo::kProductWindowClass, nullptr);
    if (product) PostMessageW(product, WM_CLOSE, 0, 0);
    runner_testing::RemoveUninstallKey();
    // A remembered setup program would be reused by the next suite's run.
    DeleteDirectoryTree(Telmar());
}

}  // namespace install_flow
