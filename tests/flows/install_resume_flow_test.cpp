// A download that survives the installer's end, on the real installer
// under Wine: "立即安装", the download at about half (a rate-limited file
// server), then the installer ends, by a person's close and confirmation
// or killed (TerminateProcess); the next start's "立即安装" goes on from
// the resume record beside the partial file. What is checked is what the
// peers see: the file server's request log (each range asked from its
// recorded offset, with If-Range), the bytes it sent, the setup program's
// run and the remembered file's digest.
#include <gtest/gtest.h>

#include <algorithm>

#include "download/downloader.h"
#include "download/resume_record.h"
#include "support/download_support.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "support/install_flow_support.h"
#include "support/runner_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

class ResumeFlow : public InstallFlowTest {
protected:
    void SetUp() override {
        InstallFlowTest::SetUp();
        // The demo setup program padded to 4 MiB: two ranges of 2 MiB, each
        // written in the workers' 1 MiB blocks, about a second each.
        std::string program = ReadFileBytes(BinDir() + L"demo_setup.exe");
        ASSERT_LT(program.size(), static_cast<size_t>(4 * kMiB));
        program.resize(4 * kMiB, '\0');
        padded_ = folder_ / L"demo_setup_padded.exe";
        testing_support::WriteFileBytes(padded_, program);
        Json::Value tuning;
        tuning["rate"] = 1000000;
        ServeProgram(padded_, true, tuning);
    }

    // Starts the installer and clicks "立即安装".
    HWND StartAndInstall() {
        run_ = std::make_unique<InstallerRun>();
        HWND window = WaitForDrawnPage(*run_);
        if (window != nullptr) Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
        return window;
    }

    // The resume record in the download folder, once it parses.
    bool ReadRecord(ResumeRecord* record) const {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((Telmar() + L"*.resume").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return ParseResumeRecord(ReadFileBytes(Telmar() + found.cFileName), record);
    }

    // Until the record shows at least one block written in each range:
    // the download at about half.
    bool WaitForHalf(ResumeRecord* record) const {
        return WaitUntil(
            [&] {
                if (!ReadRecord(record) || record->ranges.size() != 2) return false;
                for (const ResumeRange& range : record->ranges) {
                    if (range.next - range.first < kMiB) return false;
                }
                return true;
            },
            60000);
    }

    // The Range of the GETs the file server has logged from request from
    // on, sorted, once count requests have arrived.
    std::vector<std::string> RangesFrom(size_t from, size_t count) const {
        std::vector<std::string> ranges;
        const std::vector<Json::Value> requests = testing_support::Requests(*server, from + count);
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i]["method"].asString() != "GET") continue;
            ranges.push_back(requests[i]["range"].asString());
            EXPECT_EQ(requests[i]["if_range"].asString(), validator_) << ranges.back();
        }
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    static std::vector<std::string> RangesLeft(const ResumeRecord& record) {
        std::vector<std::string> ranges;
        for (const ResumeRange& range : record.ranges) {
            if (range.next <= range.last) {
                ranges.push_back("bytes=" + FormatInt64(range.next) + "-" + FormatInt64(range.last));
            }
        }
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    // The second start's "立即安装" runs to the setup program's run, with
    // the byte-exact file remembered.
    void InstallNowAgainToTheSetup() {
        run_.reset();
        ASSERT_NE(StartAndInstall(), nullptr);
        ASSERT_TRUE(WaitUntil([] { return testing_support::UninstallKeyExists(); }, 60000)) << StoryText(*run_);
        EXPECT_EQ(SetupCommandLines().size(), 1u);
        wchar_t path[1024] = {};
        GetPrivateProfileStringW(L"General", L"path", L"", path, 1024, (Telmar() + L"config.ini").c_str());
        EXPECT_TRUE(ReadFileBytes(path) == ReadFileBytes(padded_)) << "byte-exact";
        ResumeRecord left;
        EXPECT_FALSE(ReadRecord(&left)) << "no record after the verified download";
    }

    // The body bytes the file server has sent, once count answers ended.
    int64_t BytesSent(size_t count) const {
        int64_t sent = 0;
        WaitUntil(
            [&] {
                sent = 0;
                if (!server->Has("sent.jsonl")) return false;
                const std::vector<std::string> lines = SplitNarrow(server->Read("sent.jsonl", 0), "\n");
                for (const std::string& line : lines) sent += testing_support::ParseJson(line)["body_bytes"].asInt64();
                return lines.size() >= count;
            },
            10000);
        return sent;
    }

    testing_support::TempFolder folder_{L"Z:\\tmp\\"};
    std::wstring padded_;
    std::unique_ptr<InstallerRun> run_;
    std::string validator_;
};

}  // namespace

// The download fails at half (the server goes away); the error dialog's
// "稍后重试", the begin page's close and "确认" end the installer. The next
// start asks each range from where the first run's record left it.
TEST_F(ResumeFlow, ClosedAtHalfThenInstallNowGoesOnWhereTheRecordSays) {
    HWND window = StartAndInstall();
    ASSERT_NE(window, nullptr);
    ResumeRecord record;
    ASSERT_TRUE(WaitForHalf(&record)) << StoryText(*run_);
    StopFileServer();
    ASSERT_TRUE(LaterThenCloseOnTheBeginPage(window)) << StoryText(*run_);
    ASSERT_TRUE(run_->WaitForExit(20000));
    ASSERT_TRUE(ReadRecord(&record));
    validator_ = record.validator;
    EXPECT_FALSE(validator_.empty());
    EXPECT_GE(WrittenBytes(record), 2 * kMiB);
    EXPECT_LT(WrittenBytes(record), 4 * kMiB);

    RestartFileServer();
    ASSERT_TRUE(server->ready());
    ASSERT_NO_FATAL_FAILURE(InstallNowAgainToTheSetup());
    EXPECT_EQ(RangesFrom(0, 1 + RangesLeft(record).size()), RangesLeft(record));
}

// Killed mid-download: what was written before the last block's record is
// not fetched again; only what the workers held (at most a buffer per
// range) is.
TEST_F(ResumeFlow, KilledMidDownloadThenInstallNowFetchesOnlyWhatWasNotWritten) {
    ASSERT_NE(StartAndInstall(), nullptr);
    ResumeRecord record;
    ASSERT_TRUE(WaitForHalf(&record)) << StoryText(*run_);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run_->pid());
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(TerminateProcess(process, 9));
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
    ASSERT_TRUE(ReadRecord(&record));
    validator_ = record.validator;
    const size_t before = testing_support::Requests(*server, 3).size();
    const int64_t sentBefore = BytesSent(2);

    ASSERT_NO_FATAL_FAILURE(InstallNowAgainToTheSetup());
    EXPECT_EQ(RangesFrom(before, 1 + RangesLeft(record).size()), RangesLeft(record));
    const int64_t sent = BytesSent(2 + RangesLeft(record).size());
    // The second run fetched exactly what the record left; the first had
    // fetched at most a buffer per range past its record.
    EXPECT_EQ(sent - sentBefore, 4 * kMiB - WrittenBytes(record));
    EXPECT_LE(sent, 4 * kMiB + 2 * CDownloadThread::kBufferBytes) << "bytes sent / file size "
                                                                    << static_cast<double>(sent) / (4 * kMiB);
}
