// Programs that embed an SDK archive as resource 105 and use the
// process-wide logger: the real archive and an empty resource. They make
// a work folder like the installer, so they run apart from the tests that
// plant folders in the install root.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Programs with the archive embedded: the real one and an empty resource.
struct EmbeddedCase {
    const wchar_t* program;
    DWORD tables;  // bit 0 core, 1 client, 2 data, 3 an event was sent
};

void PrintTo(const EmbeddedCase& c, std::ostream* out) {
    *out << std::string(c.program, c.program + wcslen(c.program));
}

class EmbeddedArchive : public ::testing::TestWithParam<EmbeddedCase> {};

TEST_P(EmbeddedArchive, LoadsFromTheProgramsOwnResource) {
    const EmbeddedCase& c = GetParam();
    EXPECT_EQ(RunProgram(testing_support::Quoted(testing_support::BinDir() + c.program), 60000), c.tables);
}

INSTANTIATE_TEST_SUITE_P(Zel, EmbeddedArchive,
                         ::testing::Values(EmbeddedCase{L"logger_probe_real.exe", 0xF},
                                           EmbeddedCase{L"logger_probe_empty.exe", 0x0}),
                         [](const ::testing::TestParamInfo<EmbeddedCase>& info) {
                             const std::wstring name = info.param.program;
                             return std::string(name.begin(), name.end() - 4);  // without ".exe"
                         });

// Every name the work folder could take in the next seconds is taken.
class AllWorkFolderNamesTaken {
public:
    AllWorkFolderNamesTaken() {
        const std::wstring root = WithTrailingSlash(ChooseInstallRoot());
        const int64_t now = std::time(nullptr);
        for (int64_t t = now; t < now + 6; ++t) {
            const std::wstring base = root + AnsiToWide("BrisolPkg_" + FormatInt64(t));
            for (int attempt = 0; attempt < 100; ++attempt) {
                const std::wstring path = attempt == 0 ? base : base + L"_" + AnsiToWide(FormatInt64(attempt));
                if (CreateDirectoryW(path.c_str(), nullptr)) planted_.push_back(path);
            }
        }
    }
    ~AllWorkFolderNamesTaken() {
        for (const auto& path : planted_) RemoveDirectoryW(path.c_str());
    }
    size_t count() const { return planted_.size(); }

private:
    std::vector<std::wstring> planted_;
};

TEST(EmbeddedArchiveWithoutWorkFolder, NothingIsWrittenAndTelemetryStaysOff) {
    ASSERT_TRUE(testing_support::InTestHarness());
    testing_support::TempFolder current;
    AllWorkFolderNamesTaken taken;
    ASSERT_EQ(taken.count(), 600u);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The program starts in a folder someone else could have prepared.
    ASSERT_TRUE(SetCurrentDirectoryW(current.path().c_str()));
    const DWORD tables = RunProgram(testing_support::Quoted(testing_support::BinDir() + L"logger_probe_real.exe"),
                                    60000);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(tables, 0u) << "no work folder: no library";
    EXPECT_FALSE(FileExists(current / L"Zel.zip")) << "written by a relative name";
}

// Another program that swaps every Zel.zip it finds in a work folder for
// an archive of another library, as soon as it appears.
class ArchiveSwapper {
public:
    explicit ArchiveSwapper(const std::wstring& replacement)
        : root_(WithTrailingSlash(ChooseInstallRoot())), replacement_(replacement),
          thread_([this] { Run(); }) {}
    ~ArchiveSwapper() {
        stop_ = true;
        thread_.join();
    }
    int swaps() const { return swaps_; }

private:
    void Run() {
        while (!stop_) {
            if (FileFinderPtr finder = FindFirstEntry(root_, L"BrisolPkg_*")) {
                do {
                    const std::wstring archive = EntryPath(finder.get()) + L"\\Zel.zip";
                    if (CopyFileW(replacement_.c_str(), archive.c_str(), FALSE)) ++swaps_;
                } while (NextEntry(finder.get()));
            }
            Sleep(0);
        }
    }

    std::wstring root_, replacement_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

TEST(EmbeddedArchiveSwapped, TheLibraryLoadedIsAlwaysTheProgramsOwn) {
    ASSERT_TRUE(testing_support::InTestHarness());
    ArchiveSwapper swapper(VariantArchive(L"no_clt_free"));
    for (int run = 0; run < 8; ++run) {
        EXPECT_EQ(RunProgram(testing_support::Quoted(testing_support::BinDir() + L"logger_probe_real.exe"), 60000),
                  0xFu)
            << "run " << run << ": the swapped archive's library (no client group) was loaded";
    }
    EXPECT_GT(swapper.swaps(), 0) << "the swapper reached the work folders";
}

}  // namespace
