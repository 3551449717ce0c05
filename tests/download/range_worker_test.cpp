// The range worker against the file server on loopback: requests and
// resumption, redirects, answers that must not reach the file, time-outs,
// stopping, and every failure event.
#include "download/download_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "support/download_support.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/strings.h"

using namespace testing_support;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WaitUntil;

namespace {

// The odd size makes the halves unequal: 0-499 has 500 bytes and 500-1000 has 501.
constexpr size_t kFileSize = 1001;
constexpr char kUntouched = 0x55;

// A target file of the full length, filled with kUntouched, written through
// a real file stream as the downloader writes it.
class FileWriter : public IRangeWriter {
public:
    FileWriter(const std::wstring& path, bool writable = true) : path_(path) {
        // The file gets its full length before the stream opens it, so the worker writes into the
        // middle of existing bytes, and a write outside its range shows up as a changed filler
        // byte.
        testing_support::WriteFileBytes(path, std::string(kFileSize, kUntouched));
        stream_ = std::make_unique<CFileStream>(writable ? 0x42 : CFileStream::kOpenRead, path);
    }
    bool WriteRange(const char* bytes, int count, int jobIndex, int64_t offset) override {
        // WriteRange runs on the worker's thread while the test may read from its own. The lock
        // also keeps the seek and the write together, since both use the stream's one position.
        std::lock_guard<std::mutex> lock(mutex_);
        // Adds the index once per write, so a test can compare the text digit by digit as long as
        // the index has one digit.
        jobs_ += FormatInt64(jobIndex);
        // A seek or write that falls short returns false, which the worker takes as a write
        // failure.
        if (stream_->SeekTo(offset) != offset) return false;
        return stream_->Write(bytes, count) == count;
    }
    std::string Contents() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closes the stream before the file is read back. Call this once the worker has ended,
        // because a later WriteRange would have no stream to write to.
        stream_.reset();
        return ReadFileBytes(path_);
    }
    std::string jobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_;
    }

private:
    std::wstring path_;
    std::mutex mutex_;
    std::unique_ptr<CFileStream> stream_;
    std::string jobs_;
};

class RangeWorkerTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        // Drops what has been recorded up to here, so that ErrorStatuses() in a test shows the
        // events of its own worker.
        ForgetEvents();
    }

    // Serves the file at /f.exe with these faults, one per GET.
    std::unique_ptr<PeerFixture> Serve(const Json::Value& faults = Json::Value(Json::arrayValue),
                                       const std::string& address = "127.0.0.1") {
        // Once the faults are used up, the route serves the file normally; the tests with one
        // fault count on that for their second request. The server runs until the caller drops the
        // returned pointer.
        Json::Value config = FileServerConfig(address);
        config["routes"]["/f.exe"]["file"] = served;
        config["routes"]["/f.exe"]["faults"] = faults;
        auto server = std::make_unique<PeerFixture>("file_server.py", config);
        EXPECT_TRUE(server->ready());
        return server;
    }

    // Runs one worker for [first, last] to its end; its final state.
    int Fetch(const std::string& url, int64_t first, int64_t last, int attempts = 20, int timeoutMs = 2000) {
        CDownloadThread worker(url, timeoutMs, attempts, first, last, writer, EngineLogger(), 1);
        EXPECT_TRUE(WaitUntil([&] { return worker.state() != RANGE_WORKING; }, 60000));
        EXPECT_EQ(WaitForSingleObject(worker.threadHandle(), 5000), WAIT_OBJECT_0);
        return worker.state();
    }

    // The file as it must be: the source bytes in [first, last], untouched elsewhere.
    std::string Expected(int64_t first, int64_t last) const {
        std::string expected(kFileSize, kUntouched);
        // Both ends are inclusive, hence the + 1: 500 to 1000 is 501 bytes.
        expected.replace(first, last - first + 1, source.substr(first, last - first + 1));
        return expected;
    }

    // The order of these members matters: source and files are needed to build served, and folder
    // to build writer. Destruction runs backwards, so writer closes its file before folder goes
    // away.
    ServedFiles files;
    const std::string source = TestBytes(kFileSize, 7);
    const std::string served = files.Add("f.bin", source);
    TempFolder folder;
    FileWriter writer{folder / L"target.exe"};
};

// Each text is one JSON object, and the server uses them in this order, one per GET.
Json::Value Faults(std::initializer_list<const char*> texts) {
    Json::Value faults(Json::arrayValue);
    for (const char* text : texts) faults.append(ParseJson(text));
    return faults;
}

}  // namespace

TEST_F(RangeWorkerTest, FetchesItsRangeAndNothingElse) {
    const struct {
        int64_t first, last;
    } cases[] = {{0, 1000}, {0, 499}, {500, 1000}, {1000, 1000}, {0, 0}, {37, 38}};
    auto server = Serve();
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatInt64(c.first) + "-" + FormatInt64(c.last));
        FileWriter target(folder / L"case.exe");
        CDownloadThread worker(BaseUrl(*server) + "/f.exe", 2000, 20, c.first, c.last, target, EngineLogger(), 3);
        ASSERT_TRUE(WaitUntil([&] { return worker.state() != RANGE_WORKING; }, 20000));
        EXPECT_EQ(worker.state(), RANGE_COMPLETE);
        EXPECT_EQ(target.Contents(), Expected(c.first, c.last));
        EXPECT_EQ(target.jobs().find_first_not_of('3'), std::string::npos);
        ++requests;
        const std::vector<std::string> ranges = RangesAsked(*server, requests);
        ASSERT_EQ(ranges.size(), requests);
        EXPECT_EQ(ranges.back(), "bytes=" + FormatInt64(c.first) + "-" + FormatInt64(c.last));
    }
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The connection closes after 250 of 501 bytes, so 500-749 are stored and the next request starts
// at 500 + 250 = 750. A dropped connection uses up an attempt but sends no failure event.
TEST_F(RangeWorkerTest, DropAtHalfResumesFromTheFirstMissingByte) {
    auto server = Serve(Faults({R"({"drop_after": 250})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 500, 1000), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(500, 1000));
    EXPECT_EQ(RangesAsked(*server, 2), (std::vector<std::string>{"bytes=500-1000", "bytes=750-1000"}));
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The target listens on another loopback address, so the worker has to change the address it
// connects to and the Host header along with the path. The Range must stay 100-199.
TEST_F(RangeWorkerTest, RedirectSwitchesHostPortAndPathForTheSameRange) {
    auto target = Serve(Json::Value(Json::arrayValue), "127.0.0.2");
    Json::Value config = FileServerConfig();
    config["routes"]["/moved.exe"]["status"] = 302;
    config["routes"]["/moved.exe"]["location"] = BaseUrl(*target, "127.0.0.2") + "/f.exe";
    PeerFixture redirecting("file_server.py", config);
    ASSERT_TRUE(redirecting.ready());

    EXPECT_EQ(Fetch(BaseUrl(redirecting) + "/moved.exe", 100, 199), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(100, 199));
    EXPECT_EQ(RangesAsked(redirecting, 1), (std::vector<std::string>{"bytes=100-199"}));
    const std::vector<Json::Value> asked = Requests(*target, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["range"].asString(), "bytes=100-199");
    EXPECT_EQ(asked[0]["path"].asString(), "/f.exe");
    EXPECT_EQ(asked[0]["host"].asString(), "127.0.0.2");
}

// The Location has no host, so the worker joins it to the server it is already using. The status
// is 301 here, which is followed just like 302.
TEST_F(RangeWorkerTest, RelativeRedirectStaysOnTheSameServer) {
    Json::Value config = FileServerConfig();
    config["routes"]["/f.exe"]["file"] = served;
    config["routes"]["/old.exe"]["status"] = 301;
    config["routes"]["/old.exe"]["location"] = "/f.exe";
    PeerFixture server("file_server.py", config);
    ASSERT_TRUE(server.ready());
    EXPECT_EQ(Fetch(BaseUrl(server) + "/old.exe", 0, 1000), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(0, 1000));
}

// The server sends 300 bytes more than requested, which would fill 500-799. In a download with two
// ranges those positions belong to the other worker, so the write is cut at the range's last byte.
TEST_F(RangeWorkerTest, BytesPastTheRangeNeverReachTheFile) {
    auto server = Serve(Faults({R"({"extra": 300})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 0, 499), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(0, 499));  // 500.. stays untouched
    EXPECT_EQ(RangesAsked(*server, 1).size(), 1u);
}

// The server answers 200 with all 1001 bytes. Since they start at byte 0, as the range does, the
// first 500 are used and the rest dropped; the single request shows that this is not treated as a
// failure.
TEST_F(RangeWorkerTest, WholeFileAnswerFromByteZeroIsTakenUpToTheRangeEnd) {
    auto server = Serve(Faults({R"({"ignore_range": true})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 0, 499), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(0, 499));
    EXPECT_EQ(RangesAsked(*server, 1).size(), 1u);
}

TEST_F(RangeWorkerTest, AnswersOfAnotherRangeEndTheAttempt) {
    const char* const faults[] = {
        R"({"ignore_range": true})",  // 200 with the whole file for a range from 500
        R"({"other_range": 1})",      // 206 from 501
        R"({"other_range": -1})",     // 206 from 499
        R"({"status": 500})",
        R"({"status": 404})",
        R"({"chunked": true})",  // 206 whose body is chunk framing
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        FileWriter target(folder / L"case.exe");
        auto server = Serve(Faults({fault}));
        CDownloadThread worker(BaseUrl(*server) + "/f.exe", 2000, 20, 500, 1000, target, EngineLogger(), 0);
        ASSERT_TRUE(WaitUntil([&] { return worker.state() != RANGE_WORKING; }, 20000));
        EXPECT_EQ(worker.state(), RANGE_COMPLETE);
        EXPECT_EQ(target.Contents(), Expected(500, 1000));
        EXPECT_EQ(RangesAsked(*server, 2), (std::vector<std::string>{"bytes=500-1000", "bytes=500-1000"}));
    }
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The header arrives in pieces, so the worker has to collect them until the blank line is
// complete. The one request shows that an unfinished header is not taken for a bad answer.
TEST_F(RangeWorkerTest, HeaderSplitOverManySmallWrites) {
    auto server = Serve(Faults({R"({"split": 3})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 10, 1000), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(10, 1000));
    EXPECT_EQ(RangesAsked(*server, 1).size(), 1u);
}

// After 200 bytes the server falls silent. The receive time-out, set to 300 ms to keep the test
// short, ends the attempt, and the bytes already stored are kept: the second request starts at
// 200.
TEST_F(RangeWorkerTest, ReceiveTimeOutEndsTheAttemptAndResumes) {
    auto server = Serve(Faults({R"({"drop_after": 200, "stall": 8})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 0, 1000, 20, 300), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(0, 1000));
    EXPECT_EQ(RangesAsked(*server, 2), (std::vector<std::string>{"bytes=0-1000", "bytes=200-1000"}));
}

TEST_F(RangeWorkerTest, StopWhileBlockedInAReceiveEndsWithoutAFailure) {
    auto server = Serve(Faults({R"({"drop_after": 100, "stall": 10})"}));
    auto worker = std::make_unique<CDownloadThread>(BaseUrl(*server) + "/f.exe", 2000, 20, 0, 1000, writer, EngineLogger(), 0);
    ASSERT_EQ(RangesAsked(*server, 1).size(), 1u);
    Sleep(200);  // the first 100 bytes are in, the worker waits for more
    const ULONGLONG elapsed = testing_support::Elapsed([&] { worker.reset(); });
    EXPECT_LT(elapsed, 2000u);  // within the receive time-out
    EXPECT_TRUE(ErrorStatuses().empty());
    EXPECT_EQ(RangesAsked(*server, 1).size(), 1u);
}

// Two attempts are allowed and both get a 500, so the worker gives up with a single event saying
// that the retries are used up. The body of a refused answer never reaches the file.
TEST_F(RangeWorkerTest, AllAttemptsUsed) {
    auto server = Serve(Faults({R"({"status": 500})", R"({"status": 500})"}));
    EXPECT_EQ(Fetch(BaseUrl(*server) + "/f.exe", 0, 1000, 2), RANGE_FAILED);
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"重试超过最大次数"}));
    EXPECT_EQ(Events("vSoftDownloadError").at(0).strings.at("error_type"), "下载线程出错");
    EXPECT_EQ(writer.Contents(), std::string(kFileSize, kUntouched));
}

// Nothing listens on the port, so each connect fails. Failed connects have a lower limit of their
// own: the worker ends with the connection error before its 20 attempts are gone.
TEST_F(RangeWorkerTest, EleventhConnectFailureInARow) {
    const std::string url = "http://127.0.0.1:" + FormatInt64(testing_support::ClosedPort()) + "/f.exe";
    EXPECT_EQ(Fetch(url, 0, 1000), RANGE_FAILED);
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"连接错误"}));
}

TEST_F(RangeWorkerTest, WriteFailure) {
    FileWriter readOnly(folder / L"read-only.exe", false);
    auto server = Serve();
    CDownloadThread worker(BaseUrl(*server) + "/f.exe", 2000, 20, 0, 1000, readOnly, EngineLogger(), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker.state() != RANGE_WORKING; }, 20000));
    EXPECT_EQ(worker.state(), RANGE_FAILED);
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"写文件出错"}));
}

TEST_F(RangeWorkerTest, UrlThatDoesNotParseThrowsAtConstruction) {
    EXPECT_EQ(testing_support::ThrownText([&] { CDownloadThread worker("http://h/", 2000, 20, 0, 9, writer, EngineLogger(), 0); }),
              "init url failed");
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"初始化失败"}));
    EXPECT_EQ(Events("vSoftDownloadError").at(0).strings.at("error_type"), "获取下载信息线程出错");
}

// nginx with TLS serves the worker's file as /f.bin.
TEST_F(RangeWorkerTest, HttpsRangeIsFetchedOverTls) {
    PeerFixture nginx("nginx_fixture.py", testing_support::TlsNginx(files.root(), "server"));
    ASSERT_TRUE(nginx.ready()) << nginx.Error();
    EXPECT_EQ(Fetch("https://tls.brisol.example:" + FormatInt64(nginx.port()) + "/f.bin", 100, 899), RANGE_COMPLETE);
    EXPECT_EQ(writer.Contents(), Expected(100, 899));
    EXPECT_TRUE(ErrorStatuses().empty());
}

TEST_F(RangeWorkerTest, RefusedCertificateEndsTheWorkerAtOnceWithItsStatus) {
    PeerFixture nginx("nginx_fixture.py", testing_support::TlsNginx(files.root(), "expired"));
    ASSERT_TRUE(nginx.ready()) << nginx.Error();
    EXPECT_EQ(Fetch("https://tls-expired.brisol.example:" + FormatInt64(nginx.port()) + "/f.bin", 0, 1000),
              RANGE_FAILED);
    // One report, no eleven connects: a certificate does not change on a retry.
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"连接错误 tls:800b0101"}));
    EXPECT_EQ(writer.Contents(), std::string(kFileSize, kUntouched));
    EXPECT_EQ(nginx.Read("access.log", 0), "");
}

TEST_F(RangeWorkerTest, HttpsRangeNeverFollowsARedirectToPlainHttp) {
    auto plain = Serve();
    Json::Value config = testing_support::TlsNginx(files.root(), "server");
    config["redirects"]["/moved.exe"] = BaseUrl(*plain) + "/f.exe";
    PeerFixture nginx("nginx_fixture.py", config);
    ASSERT_TRUE(nginx.ready()) << nginx.Error();
    EXPECT_EQ(Fetch("https://tls.brisol.example:" + FormatInt64(nginx.port()) + "/moved.exe", 0, 1000), RANGE_FAILED);
    EXPECT_EQ(writer.Contents(), std::string(kFileSize, kUntouched));
    EXPECT_TRUE(Requests(*plain, 1, 0).empty());
}
