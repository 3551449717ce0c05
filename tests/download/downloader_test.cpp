// The downloader against the reference package server and the file server
// on loopback: the whole flow as the progress page and the install runner
// drive it, verification, resumption, the config.ini record and its reuse.
#include "download/downloader.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winioctl.h>

#include <algorithm>
#include <functional>

#include "app/single_instance.h"
#include "download/download_cache.h"
#include "download/resume_record.h"
#include "package/pkg_info.h"
#include "support/download_support.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/unique_handle.h"
#include "build_settings.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

// Relies on GetCacheFolder() ending in a backslash. For a refused cache folder, whose answer is
// empty, this would become the relative path TELMAR\, so the RefusedCacheFolder cases stay away
// from it.
std::wstring Telmar() { return GetCacheFolder() + L"TELMAR\\"; }
std::wstring ConfigIni() { return Telmar() + L"config.ini"; }

// A missing file, section or key reads as the empty string, so expecting L"" here means that
// nothing was recorded. The size handed over is 1023, so a longer value is cut to 1022 characters
// and a terminator.
std::wstring IniValue(const wchar_t* key) {
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(L"General", key, L"", buffer, 1023, ConfigIni().c_str());
    return buffer;
}

// Hashes by way of a temporary file, because the digest function used here takes a path. Expected
// and remembered digests therefore come from the same routine and share one spelling.
std::string Md5Of(const std::string& bytes) {
    testing_support::TempFolder folder;
    testing_support::WriteFileBytes(folder / L"x", bytes);
    return FileMd5Hex(folder / L"x");
}

// The thread snapshot covers the whole system whatever process ID is passed, so threads are
// counted by their owner. The calling thread is in the count, which makes the number useful for
// comparing before and after, not on its own.
int ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails when dwSize is not set, and the count would then stay 0.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// A downloader is given back through Release, not delete. With this deleter, downloader.reset() in
// a test is the Release that the end of an installer run would make.
struct DownloaderDeleter {
    void operator()(IDownloader* downloader) const { downloader->Release(); }
};
using DownloaderPtr = std::unique_ptr<IDownloader, DownloaderDeleter>;

// The servers and a downloader, with no assumption about the cache folder.
class ServedDownloadTest : public DownloadTest {
protected:
    // Serves bytes at /dl/setup.exe and describes it in the package.
    void Serve(const std::string& bytes, const std::string& md5, Json::Value faults = Json::Value(Json::arrayValue),
               const std::string& version = "3.1.4.2", int rate = 0) {
        // The steps depend on each other: the file must exist before the server that offers it,
        // the server must run before its base URL is known, and the package is built from that
        // URL.
        source = bytes;
        servedFile = files.Add("setup.bin", bytes);
        Json::Value config = FileServerConfig();
        // Copied in before "file" and "faults", so those two win over settings of the same name in
        // route. A test must fill route before it calls Serve; later changes reach no server.
        for (const std::string& name : route.getMemberNames()) config["routes"]["/dl/setup.exe"][name] = route[name];
        config["routes"]["/dl/setup.exe"]["file"] = servedFile;
        config["routes"]["/dl/setup.exe"]["faults"] = faults;
        // A rate of 0 leaves the setting out of the configuration. Otherwise it is the pace in
        // bytes a second for one connection, so two ranges together arrive twice as fast.
        if (rate) config["rate"] = rate;
        server = std::make_unique<PeerFixture>("file_server.py", config);
        // A failed ASSERT returns from this function and not from the test that called it, which
        // is also why the helper has to return void.
        ASSERT_TRUE(server->ready());
        url = BaseUrl(*server) + "/dl/setup.exe";
        StartPackageServer(Package({url}, md5, version));
    }

    // Usable without Serve, for the cases in which the package itself is the subject: a dead URL,
    // or no information at all.
    void StartPackageServer(const Json::Value& package) {
        packages = std::make_unique<PeerFixture>("package_server.py", PackageServerConfig(package));
        ASSERT_TRUE(packages->ready());
    }

    ServedFiles files;
    // More of the route's settings for the next Serve (file_server.py).
    Json::Value route{Json::objectValue};
    // Kept so that a second server can offer the very same file after the first has gone; see the
    // case that resumes at sixty percent.
    std::string servedFile;
    std::string source;
    // Empty until Serve has run. ResumeTest::PlantPartial copies it into the record, so it must be
    // called after Serve.
    std::string url;
    std::unique_ptr<PeerFixture> server;
    std::unique_ptr<PeerFixture> packages;
    // Declared last and so destroyed first, while the servers and their files still exist. It is
    // also created before SetUp runs, so creating a downloader must not ask for the cache folder:
    // RefusedCacheFolder puts its link in place only in SetUp.
    DownloaderPtr downloader{CreateDownloader(EngineLogger())};
};

class DownloaderTest : public ServedDownloadTest {
protected:
    void SetUp() override {
        ServedDownloadTest::SetUp();
        // A fresh cache folder; the config.ini record loads on first use.
        DeleteDirectoryTree(Telmar());
        // The folder has to exist before the test body: several cases plant files or config.ini
        // entries here before Start, and the profile functions create a file but not its folder.
        CreateDirectoryTree(Telmar());
    }

    // The expected name is the running program's name, an underscore and the last part of the URL:
    // download_downloader_tests.exe fetching /dl/setup.exe gives
    // download_downloader_tests_setup.exe. Programs sharing the cache folder thus keep apart;
    // fetch_setup.exe gets fetch_setup_setup.exe.
    std::wstring Target() const { return Telmar() + L"download_downloader_tests_setup.exe"; }
};

// A refused cache folder: a link in the place of the user's BrisolPkg
// folder, which the installer refuses as it refuses a redirected
// (UNC) application-data folder or a relocated profile. It must be in
// place before anything in the process asks for the cache folder (CTest
// runs each case in a process of its own). The current folder is an empty
// folder of the test's, where a relative path would land.
class RefusedCacheFolder : public ServedDownloadTest {
protected:
    // The order matters: an existing folder is moved aside, the link takes its name, and only then
    // is GetCacheFolder() asked for the first time. The empty answer checked here is what the
    // cases of this fixture rest on.
    void SetUp() override {
        ServedDownloadTest::SetUp();
        wchar_t appData[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
        cache_ = WithTrailingSlash(appData) + L"BrisolPkg";
        kept_ = cache_ + L".kept-by-test";
        // True only when a folder was there and the rename worked, so TearDown never tries to
        // bring back something that was not moved.
        moved_ = DirectoryExists(cache_) && MoveFileW(cache_.c_str(), kept_.c_str());
        ASSERT_TRUE(testing_support::MakeUnixSymlink(linkTarget_.path(), cache_));
        ASSERT_EQ(GetCacheFolder(), L"") << "a cache folder that is a link";
        // Remembered before the change, because TearDown has to leave current_ again.
        GetCurrentDirectoryW(MAX_PATH, previousFolder_);
        ASSERT_TRUE(SetCurrentDirectoryW(current_.path().c_str()));
    }
    void TearDown() override {
        // Windows does not remove a folder that is the current folder of a process, so the process
        // steps out of current_ before that member is destroyed, which happens after TearDown.
        SetCurrentDirectoryW(previousFolder_);
        // The link must go first: the kept folder can take its old name back only when that name
        // is free.
        testing_support::RemoveUnixSymlink(cache_);
        if (moved_) MoveFileW(kept_.c_str(), cache_.c_str());
        ServedDownloadTest::TearDown();
    }

    // Nothing written into the current folder or through the link.
    void ExpectNothingWrittenAside() {
        EXPECT_FALSE(FindFirstEntry(current_.path(), L"*")) << "written into the current folder";
        EXPECT_FALSE(FindFirstEntry(linkTarget_.path(), L"*")) << "written through the link";
    }

    // Where these cases write on purpose, so ExpectNothingWrittenAside does not look into it.
    testing_support::TempFolder work_;
    testing_support::TempFolder current_;
    // Z: is where Wine by default shows the Unix root, so the target lies under /tmp, where a Unix
    // link can point to it.
    testing_support::TempFolder linkTarget_{L"Z:\\tmp\\"};

private:
    std::wstring cache_;
    std::wstring kept_;
    bool moved_ = false;
    wchar_t previousFolder_[MAX_PATH] = {};
};

}  // namespace

TEST_F(DownloaderTest, DownloadsVerifiesHoldsAndRemembersTheFile) {
    // An odd length shows how the split rounds: 1001 / 2 = 500, so the first range has 500 bytes
    // (0 to 499) and the second takes the remaining 501 (500 to 1000).
    const std::string bytes = TestBytes(1001, 3);
    Serve(bytes, Md5Of(bytes));
    EXPECT_EQ(downloader->Poll(), DOWNLOAD_IDLE);
    EXPECT_EQ(downloader->GetProgress(), 0);
    EXPECT_EQ(downloader->GetDownloadUrl(), DefaultDownloadUrl());  // no URL worker yet
    EXPECT_FALSE(downloader->Reserved1() || downloader->Reserved2() || downloader->Reserved3());

    ASSERT_TRUE(downloader->Start());
    EXPECT_TRUE(downloader->Start());  // running: nothing happens
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_TRUE(downloader->Start());  // ready: nothing happens

    EXPECT_EQ(downloader->GetFilePath(), Target());
    EXPECT_EQ(downloader->GetProgress(), 100);
    EXPECT_EQ(downloader->GetDownloadUrl(), url);
    // The 3 counts requests of every kind, here one HEAD and two GETs, while the result lists
    // ranges alone. The two workers ask in no fixed order, hence the sort.
    std::vector<std::string> ranges = RangesAsked(*server, 3);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-499", "bytes=500-1000"}));

    // Held: readable, but neither writable nor deletable by anyone else.
    HANDLE held = downloader->GetVerifiedFile();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Hashed through the held handle itself, so what is checked is the file behind that handle and
    // not whatever the path may name.
    EXPECT_EQ(FileMd5HexOfHandle(held), Md5Of(bytes));
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    // This open offers every kind of sharing, so its refusal is not caused by its own flags but by
    // what the downloader's handle denies.
    HANDLE writer = CreateFileW(Target().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    // Deleting needs every open handle to share deletion, and the downloader's handle does not.
    EXPECT_FALSE(DeleteFileW(Target().c_str()));

    // Remembered in a UTF-16 config.ini.
    EXPECT_EQ(IniValue(L"md5"), AnsiToWide(Md5Of(bytes)));
    EXPECT_EQ(IniValue(L"path"), Target());
    // FF FE is the UTF-16 little-endian byte order mark. The profile functions write Unicode only
    // into a file that already starts with it; otherwise a path with characters outside the ANSI
    // code page would be damaged.
    EXPECT_EQ(ReadFileBytes(ConfigIni()).substr(0, 2), "\xFF\xFE");

    const auto starts = Events("vSoftDownloadStart");
    EXPECT_EQ(starts.size(), 1u);
    const auto results = Events("vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strings.at("soft_download_status"), "下载成功");
    // Only the presence of the field is checked: so small a transfer may well take less than a
    // second.
    EXPECT_EQ(results[0].ints.count("download_time"), 1u);
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The time from the target file's making to the last range's end, by the
// clock (file times are no measure: NTFS name tunnelling gives a file made
// again under the same name the old one's creation time). The check comes
// after the Poll that found every range written, on a thread of its own:
// that Poll answers 2.
TEST_F(DownloaderTest, DownloadTimeComesFromTheClockAndTheCheckFollowsInStateTwo) {
    const std::string bytes = TestBytes(300000, 21);
    // Two connections of 150000 bytes at 75000 bytes a second: 2 s at least.
    Serve(bytes, Md5Of(bytes), Json::Value(Json::arrayValue), "3.1.4.2", 75000);
    // The loop below polls by hand, because RunToEnd would run past the one state that matters
    // here: the first answer that is no longer DOWNLOAD_RUNNING.
    ASSERT_TRUE(downloader->Start());
    int state = DOWNLOAD_RUNNING;
    ASSERT_TRUE(WaitUntil(
        [&] {
            state = downloader->Poll();
            if (state != DOWNLOAD_RUNNING) return true;
            Sleep(40);
            return false;
        },
        30000));
    EXPECT_EQ(state, DOWNLOAD_VERIFYING) << "the Poll that found every range written";
    EXPECT_TRUE(downloader->Start()) << "checking: nothing happens";
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    const auto results = Events("vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    // The pace alone takes 150000 / 75000 = 2 seconds, so a lower bound of 1 leaves room for
    // rounding, while a time of 0 would show that the transfer was not measured.
    EXPECT_GE(results[0].ints.at("download_time"), 1) << "at least the paced transfer";
    EXPECT_LE(results[0].ints.at("download_time"), 30);
    // The second Start, made during the check, began no download of its own, or there would be two
    // start events.
    EXPECT_EQ(Events("vSoftDownloadStart").size(), 1u);
}

// The call that keeps NTFS from zero-filling the file up to the second
// range's offset, made on the new, still empty file before it is
// extended.
namespace {

// What RecordControl saw of its latest call. The size starts at -1 so that a size query that never
// succeeded cannot pass for the expected 0.
struct RecordedControl {
    int calls = 0;
    HANDLE file = nullptr;
    DWORD code = 0;
    DWORD inSize = 0;
    BOOLEAN setSparse = FALSE;
    int64_t sizeAtCall = -1;
} recorded;
// Has the signature of DeviceIoControl, so MarkSparse can take it in its place. It notes the
// arguments and then makes the real call, whose result MarkSparse gets unchanged.
BOOL WINAPI RecordControl(HANDLE file, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                          LPDWORD returned, LPOVERLAPPED overlapped) {
    ++recorded.calls;
    recorded.file = file;
    recorded.code = code;
    recorded.inSize = inSize;
    // The buffer is read only when it is there and long enough; otherwise setSparse stays FALSE
    // and the test's check of it fails.
    if (in != nullptr && inSize >= sizeof(FILE_SET_SPARSE_BUFFER)) {
        recorded.setSparse = static_cast<FILE_SET_SPARSE_BUFFER*>(in)->SetSparse;
    }
    LARGE_INTEGER size{};
    // Asked before the call is passed on, so the size is the one the file had when the control was
    // issued.
    if (GetFileSizeEx(file, &size)) recorded.sizeAtCall = size.QuadPart;
    return DeviceIoControl(file, code, in, inSize, out, outSize, returned, overlapped);
}

}  // namespace

TEST(DownloadTarget, IsMarkedSparseBeforeItIsExtended) {
    testing_support::TempFolder folder;
    // CREATE_NEW gives a file of 0 bytes and fails if the name exists, so the state before
    // MarkSparse is known.
    UniqueFileHandle file(CreateFileW((folder / L"target.exe").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    EXPECT_TRUE(MarkSparse(file.get(), &RecordControl));
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.file, file.get());
    EXPECT_EQ(recorded.code, static_cast<DWORD>(FSCTL_SET_SPARSE));
    EXPECT_EQ(recorded.inSize, sizeof(FILE_SET_SPARSE_BUFFER));
    EXPECT_TRUE(recorded.setSparse);
    // A 0 and not -1: the size could be read, and MarkSparse had not extended the file before it
    // issued the control.
    EXPECT_EQ(recorded.sizeAtCall, 0);
}

// Without a cache folder the record has no file: nothing is read or
// written, least of all "TELMAR\config.ini" relative to the current folder.
TEST_F(RefusedCacheFolder, TheConfigIniRecordWritesNoFile) {
    DownloadCache& cache = GetDownloadCache();
    EXPECT_EQ(cache.iniPath(), L"");
    // Both this call and RememberVerifiedFile would store a value in config.ini if the record had
    // a file. Here they may change nothing but the record in memory.
    cache.SetLaunchAppName(L"C:\\parent.exe");
    testing_support::WriteFileBytes(work_ / L"kept.exe", "kept");
    cache.RememberVerifiedFile(AnsiToWide(Md5Of("kept")), work_ / L"kept.exe");
    EXPECT_EQ(cache.path(), work_ / L"kept.exe") << "remembered for this run";
    ExpectNothingWrittenAside();
}

// The download does not depend on the cache folder: it goes into the work
// folder, is checked and handed out as usual.
TEST_F(RefusedCacheFolder, TheDownloadGoesIntoTheWorkFolder) {
    const std::string bytes = TestBytes(1001, 17);
    Serve(bytes, Md5Of(bytes));
    // A second downloader with a work folder of its own; the fixture's downloader is never
    // started. Being local, it is released at the end of the body, before TearDown takes the link
    // away.
    DownloaderPtr inWork(CreateDownloader(EngineLogger(), work_.path()));
    ASSERT_TRUE(inWork->Start());
    ASSERT_EQ(RunToEnd(inWork.get()), DOWNLOAD_READY);
    const std::wstring path = inWork->GetFilePath();
    EXPECT_EQ(DirectoryOfPath(path), work_.path());
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_NE(inWork->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    const auto results = Events("vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strings.at("soft_download_status"), "下载成功");
    ExpectNothingWrittenAside();
}

TEST_F(DownloaderTest, OneByteFile) {
    // The smallest file: halving 1 gives 0, which would leave the first half without a byte. A
    // single range, 0-0, is expected instead, so the server sees two requests, the HEAD and one
    // GET.
    Serve("Z", Md5Of("Z"));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), "Z");
    EXPECT_EQ(RangesAsked(*server, 2), (std::vector<std::string>{"bytes=0-0"}));
}

TEST_F(DownloaderTest, RangesLongerThanTheWorkersBufferEndIdentical) {
    // Each range passes the range worker's 1 MiB buffer more than once,
    // arriving at the pace of a slow line.
    const std::string bytes = TestBytes(4 * 1024 * 1024 + 3, 13);
    // 4194307 bytes split into 2097153 and 2097154. Two full buffers hold 2097152, so the ranges
    // end with blocks of 1 and 2 bytes, which checks the offset after a full buffer as well as a
    // very short last write.
    Serve(bytes, Md5Of(bytes), Json::Value(Json::arrayValue), "3.1.4.2", 1000000);
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(ReadFileBytes(Target()) == bytes);
    EXPECT_TRUE(ErrorStatuses().empty());
}

TEST_F(DownloaderTest, FailureAtSixtyPercentIsResumedByStartAndEndsIdentical) {
    // Each of the two ranges has 50000 bytes and loses its connection after 30000, which is where
    // the 60 percent comes from.
    const std::string bytes = TestBytes(100000, 5);
    // Each connection stops at 60 % and goes quiet; the server is gone
    // before the workers' next attempts, which then fail to connect.
    Serve(bytes, Md5Of(bytes),
          ParseJson(R"([{"drop_after": 30000, "stall": 10}, {"drop_after": 30000, "stall": 10}])"));
    // Read before the server goes away. The second server must listen on the same port, because
    // the downloader goes on with the URL it already has.
    const uint16_t port = server->port();
    ASSERT_TRUE(downloader->Start());
    // Waits for the HEAD and both GETs. Stopping the server earlier could leave a range without
    // its first part, and the figures below would not hold.
    ASSERT_EQ(Requests(*server, 3).size(), 3u);
    server.reset();
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    // The first worker to give up fails the download; the next Poll stops
    // the other, which then reports nothing.
    const std::vector<std::string> statuses = ErrorStatuses();
    EXPECT_FALSE(statuses.empty());
    EXPECT_LE(statuses.size(), 2u);
    for (const std::string& status : statuses) EXPECT_EQ(status, "连接错误");
    // (30000 + 30000) of 100000 bytes: what arrived before the failure stays counted, ready for
    // the next Start.
    EXPECT_EQ(downloader->GetProgress(), 60);

    // The same file (a file written again would carry another ETag).
    Json::Value config = FileServerConfig("127.0.0.1", port);
    config["routes"]["/dl/setup.exe"]["file"] = servedFile;
    PeerFixture again("file_server.py", config);
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    std::vector<std::string> ranges = RangesAsked(again, 2);
    std::sort(ranges.begin(), ranges.end());
    // The starts are 0 + 30000 and 50000 + 30000, so neither range asks again for a byte it
    // already has.
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=30000-49999", "bytes=80000-99999"}));
    // A Start that begins or resumes work reports itself, so the resumed run adds a second event.
    EXPECT_EQ(Events("vSoftDownloadStart").size(), 2u);
}

TEST_F(DownloaderTest, WholeFileAnswersToARangeNeverCorruptTheFile) {
    const std::string bytes = TestBytes(5000, 9);
    // The two range requests are answered with the whole file from byte 0. Written at the second
    // range's offset, 2500, those bytes would spoil the second half, and the digest check would
    // keep the state from becoming ready.
    Serve(bytes, Md5Of(bytes), ParseJson(R"([{"ignore_range": true}, {"ignore_range": true}])"));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
}

TEST_F(DownloaderTest, DigestMismatchEmptiesTheFileAndRewindsTheRanges) {
    const std::string bytes = TestBytes(1001, 4);
    // The package names a digest that the served bytes do not have, so the transfer succeeds and
    // the check after it fails.
    Serve(bytes, "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    // The file keeps its full length of 1001 bytes but holds zeros: no rejected byte is left on
    // disk under the program's name.
    EXPECT_EQ(ReadFileBytes(Target()), std::string(1001, '\0'));
    EXPECT_EQ(downloader->GetProgress(), 0);
    EXPECT_EQ(downloader->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(IniValue(L"md5"), L"");
    EXPECT_TRUE(Events("vSoftDownloadResult").empty());

    // The next Start downloads everything again.
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    // Five requests: one HEAD, then two GETs for each of the two runs. The ranges start at 0 and
    // 500 both times because the failed check rewound them.
    std::vector<std::string> ranges = RangesAsked(*server, 5);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-499", "bytes=0-499", "bytes=500-1000", "bytes=500-1000"}));
}

TEST_F(DownloaderTest, FileThatCannotBeRecreatedStaysFailedAndALaterStartTriesAgain) {
    const std::string bytes = TestBytes(200000, 4);
    // Each half of 100000 bytes takes at least a quarter of a second at this pace, which gives the
    // loop below time to open the file before the check.
    Serve(bytes, "0123456789abcdef0123456789abcdef", Json::Value(Json::arrayValue), "3.1.4.2", 400000);
    ASSERT_TRUE(downloader->Start());
    // Someone keeps the file open without delete sharing.
    HANDLE blocker = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Sharing reads and writes lets the download carry on. Withholding delete sharing is
            // what stops the file from being replaced after the digest mismatch.
            blocker = CreateFileW(Target().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
            return blocker != INVALID_HANDLE_VALUE;
        },
        10000));
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    // Polling again must not move the downloader out of the failed state; that takes another
    // Start.
    EXPECT_EQ(downloader->Poll(), DOWNLOAD_FAILED);
    CloseHandle(blocker);

    // A later Start asks for the URL information again and makes the file.
    const size_t before = Requests(*server, 3).size();
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    // The new run makes three requests: the HEAD and two GETs. After a plain digest mismatch the
    // ranges can be used again; here the file is gone, so the run begins with the HEAD.
    const std::vector<Json::Value> requests = Requests(*server, before + 3);
    EXPECT_EQ(requests.at(before)["method"].asString(), "HEAD");
    // The length of the whole file: with the blocker closed, the file could be made and sized
    // again.
    EXPECT_EQ(FileSizeOf(Target()), 200000);
}

TEST_F(DownloaderTest, ReleaseWhileBothWorkersTransferLeavesNoThread) {
    const std::string bytes = TestBytes(400000, 6);
    // Each range of 200000 bytes would need 10 seconds at this pace, so the release below is sure
    // to come in the middle of both transfers.
    Serve(bytes, Md5Of(bytes), Json::Value(Json::arrayValue), "3.1.4.2", 20000);
    // The process-wide package record and logger exist before counting.
    ASSERT_TRUE(WaitUntil([] { return GetPkgInfo()->GetState() == PKG_READY; }, 10000));
    Sleep(200);  // the package worker has ended
    // Taken only after the package worker has ended. Counted in, that thread would raise the
    // baseline and could hide one range worker left behind.
    const int threadsBefore = ThreadCount();
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RangesAsked(*server, 3).size(), 2u);
    Sleep(300);  // both bodies are flowing (into the workers' buffers)
    EXPECT_EQ(downloader->Poll(), DOWNLOAD_RUNNING);
    EXPECT_GE(ThreadCount(), threadsBefore + 2);  // the two range workers
    // The reset calls Release, and its duration is the point: it has to cut off transfers that
    // still have most of their 10 seconds to go.
    const ULONGLONG elapsed = testing_support::Elapsed([&] { downloader.reset(); });
    EXPECT_LT(elapsed, 2000u);  // within the receive time-out
    // Workers stopped by Release must not report their broken connections as download errors.
    EXPECT_TRUE(ErrorStatuses().empty());
    // Polled for a short while, as a thread may still show in a snapshot just after it was told to
    // end. At most, not exactly, the earlier count: other threads may have ended meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 2000)) << ThreadCount();
}

TEST_F(DownloaderTest, UnusableUrlInformationReportsAndFails) {
    // Nothing listens on this port, so asking for the URL information fails at once. The package
    // has no MD5 and no earlier program is cached, so nothing else can be used either.
    StartPackageServer(Package({"http://127.0.0.1:" + FormatInt64(testing_support::ClosedPort()) + "/x.exe"}));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    const std::vector<std::string> statuses = ErrorStatuses();
    ASSERT_FALSE(statuses.empty());
    // The last status is the one checked, since the failed connection may have been reported
    // before it.
    EXPECT_EQ(statuses.back(), "参数错误");
    EXPECT_EQ(Events("vSoftDownloadError").back().strings.at("error_type"), "下载线程出错");
    EXPECT_EQ(downloader->GetDownloadUrl(), DefaultDownloadUrl());  // the result has no URL
}

namespace {

std::string Program(const wchar_t* name) { return ReadFileBytes(BinDir() + name); }

// A file without a package MD5 runs only when a pinned signer signed it.
struct SignatureCase {
    // Names the case twice: in the test's name, through the generator given to
    // INSTANTIATE_TEST_SUITE_P, and in failure messages, through PrintTo.
    const char* label;
    const wchar_t* program;
    int state;
};

// Found by argument-dependent lookup, so it must stay in the namespace of SignatureCase. Without
// it GoogleTest prints the raw bytes of the struct, pointers included.
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.label; }

const SignatureCase kSignatureCases[] = {
    {"PinnedSigner", L"signed_pinned_probe.exe", DOWNLOAD_READY},
    {"OtherSigner", L"signed_other_probe.exe", DOWNLOAD_FAILED},
    {"Unsigned", L"unsigned_probe.exe", DOWNLOAD_FAILED},
};

class DownloaderSignature : public DownloaderTest, public ::testing::WithParamInterface<SignatureCase> {};

}  // namespace

TEST_P(DownloaderSignature, PackageWithoutMd5) {
    const std::string program = Program(GetParam().program);
    ASSERT_FALSE(program.empty());
    // The empty MD5 leaves the signature as the sole ground for accepting the file.
    Serve(program, "");
    ASSERT_TRUE(downloader->Start());
    EXPECT_EQ(RunToEnd(downloader.get()), GetParam().state);
    if (GetParam().state == DOWNLOAD_READY) {
        // Its own digest is remembered.
        EXPECT_EQ(IniValue(L"md5"), AnsiToWide(Md5Of(program)));
        EXPECT_NE(downloader->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    } else {
        // A rejected file must leave no entry, or a later run could take it for a program that was
        // verified.
        EXPECT_EQ(IniValue(L"md5"), L"");
        EXPECT_EQ(downloader->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloaderSignature, ::testing::ValuesIn(kSignatureCases),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) { return info.param.label; });

TEST_F(DownloaderTest, TamperedSignedFileWithoutMd5IsNotRun) {
    std::string program = Program(L"signed_pinned_probe.exe");
    // Makes sure that byte 500 exists before it is changed.
    ASSERT_GT(program.size(), 600u);
    // One flipped bit, with the size unchanged. The same program without the change is accepted in
    // the PinnedSigner case, so the difference in outcome comes from this bit.
    program[500] ^= 0x01;
    Serve(program, "");
    ASSERT_TRUE(downloader->Start());
    EXPECT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
}

TEST_F(DownloaderTest, FailedPackageFallsBackToTheDefaultUrlAndNeedsTheSignature) {
    // This server stands where DefaultDownloadUrl() points, by port and path from the build
    // settings, so the fallback needs no redirection.
    Json::Value fallback = FileServerConfig("127.0.0.81", settings::kDownloadPort);
    fallback["routes"][settings::kDownloadPath]["file"] = files.Add("signed.bin", Program(L"signed_pinned_probe.exe"));
    PeerFixture defaults("file_server.py", fallback);
    ASSERT_TRUE(defaults.ready());
    packages = std::make_unique<PeerFixture>("package_server.py", PackageServerConfig(Package({}), "no-info"));
    ASSERT_TRUE(packages->ready());

    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(downloader->GetDownloadUrl(), DefaultDownloadUrl());  // the worker's fallback URL
    // The last part of the name now comes from the default URL's path, not from /dl/setup.exe.
    EXPECT_EQ(downloader->GetFilePath(), Telmar() + L"download_downloader_tests_install.exe");
    EXPECT_EQ(ReadFileBytes(downloader->GetFilePath()), Program(L"signed_pinned_probe.exe"));
}

namespace {

// A setup program an earlier run remembered: versioned_program.exe
// (ProductVersion 3.1.3.177) in the cache folder, named in config.ini.
std::wstring RememberCachedProgram() {
    const std::wstring cached = Telmar() + L"cached.exe";
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(CopyFileW((BinDir() + L"versioned_program.exe").c_str(), cached.c_str(), FALSE));
    // The entries must be written before anything in the process asks for the download cache: it
    // loads config.ini on first use and would not notice them later.
    WritePrivateProfileStringW(L"General", L"md5", AnsiToWide(FileMd5Hex(cached)).c_str(), ConfigIni().c_str());
    WritePrivateProfileStringW(L"General", L"path", cached.c_str(), ConfigIni().c_str());
    return cached;
}

}  // namespace

TEST_F(DownloaderTest, CachedProgramOfTheVersionAndDigestIsUsedWithoutDownloading) {
    const std::wstring cached = RememberCachedProgram();
    // The served bytes do not match the package's digest, which is that of the cached program. Had
    // the downloader fetched them, the check would have failed, so a ready state alone already
    // speaks for the cached file.
    Serve(TestBytes(1001), FileMd5Hex(cached), Json::Value(Json::arrayValue), "3.1.3.177");
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(downloader->GetFilePath(), cached);
    EXPECT_NE(downloader->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(RangesAsked(*server, 1).empty());  // only the HEAD
    const auto results = Events("vSoftDownloadResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strings.at("soft_download_status"), "存在本地文件");
    // -1 stands for no transfer at all, as distinct from 0, a transfer of less than a second.
    EXPECT_EQ(results[0].ints.at("download_time"), -1);
}

namespace {

// One reason each for refusing the cached program: either the package has another digest, or the
// digest matches and the version is what stands in the way.
struct ReuseCase {
    const char* label;
    const char* version;
    bool packageHasCachedDigest;  // else the digest of the served file
};

void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.label; }

const ReuseCase kReuseCases[] = {
    {"PlantedProgramWithAGoodVersion", "3.1.3.177", false},
    {"ThreePiecesAgainstFour", "3.1.3", true},
    {"OlderThanThePackage", "3.1.3.178", true},
};

class DownloaderNoReuse : public DownloaderTest, public ::testing::WithParamInterface<ReuseCase> {};

}  // namespace

TEST_P(DownloaderNoReuse, CachedProgramIsNotUsed) {
    const std::wstring cached = RememberCachedProgram();
    const std::string bytes = TestBytes(1001, 8);
    // With the cached program's digest in the package, the served bytes cannot pass the check, so
    // those cases must end failed. With the served file's own digest the download succeeds.
    const std::string md5 = GetParam().packageHasCachedDigest ? FileMd5Hex(cached) : Md5Of(bytes);
    Serve(bytes, md5, Json::Value(Json::arrayValue), GetParam().version);
    ASSERT_TRUE(downloader->Start());
    const int state = RunToEnd(downloader.get());
    EXPECT_EQ(downloader->GetFilePath(), Target());
    EXPECT_EQ(RangesAsked(*server, 3).size(), 2u);  // downloaded
    // True when both sides agree: there is no result event exactly when the download failed.
    EXPECT_TRUE(Events("vSoftDownloadResult").empty() == (state == DOWNLOAD_FAILED));
    for (const RecordedEvent& event : Events("vSoftDownloadResult")) {
        EXPECT_EQ(event.strings.at("soft_download_status"), "下载成功");
    }
    if (!GetParam().packageHasCachedDigest) {
        EXPECT_EQ(state, DOWNLOAD_READY);
        // The new download replaced the entry.
        EXPECT_EQ(IniValue(L"path"), Target());
        EXPECT_EQ(IniValue(L"md5"), AnsiToWide(Md5Of(bytes)));
    } else {
        EXPECT_EQ(state, DOWNLOAD_FAILED);  // the served file is not the package's
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloaderNoReuse, ::testing::ValuesIn(kReuseCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return info.param.label; });

TEST_F(DownloaderTest, StaleEntryIsIgnoredAndReplacedAfterSuccess) {
    const std::wstring gone = Telmar() + L"gone.exe";
    // The entry looks complete but names a file that does not exist, and it is written before the
    // cache record is first loaded.
    WritePrivateProfileStringW(L"General", L"md5", L"0123456789abcdef0123456789abcdef", ConfigIni().c_str());
    WritePrivateProfileStringW(L"General", L"path", gone.c_str(), ConfigIni().c_str());
    const std::string bytes = TestBytes(2001, 2);
    Serve(bytes, Md5Of(bytes));
    // This is the call that loads the record: the missing file makes the entry count as empty in
    // memory, while config.ini stays as it was.
    EXPECT_TRUE(GetDownloadCache().path().empty());
    EXPECT_EQ(IniValue(L"path"), gone);  // loading does not rewrite it
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(IniValue(L"path"), Target());
    EXPECT_EQ(IniValue(L"md5"), AnsiToWide(Md5Of(bytes)));
    // The record in memory must follow config.ini, since it was loaded before the download and is
    // not read again for this.
    EXPECT_EQ(GetDownloadCache().path(), Target());
}

TEST_F(DownloaderTest, CachedProgramIsUsedAfterTheUrlInformationFailed) {
    const std::wstring cached = RememberCachedProgram();
    // Nothing is installed in the test prefix; the package's URL is dead.
    StartPackageServer(Package({"http://127.0.0.1:" + FormatInt64(testing_support::ClosedPort()) + "/x.exe"},
                               FileMd5Hex(cached)));
    ASSERT_TRUE(downloader->Start());
    // The dead URL is not the end: the cached program still has the digest the package names, so
    // it is handed out after the error has been reported.
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(downloader->GetFilePath(), cached);
    EXPECT_EQ(ErrorStatuses().back(), "参数错误");
    ASSERT_EQ(Events("vSoftDownloadResult").size(), 1u);
    EXPECT_EQ(Events("vSoftDownloadResult")[0].strings.at("soft_download_status"), "存在本地文件");
}

TEST_F(DownloaderTest, UnsignedCachedProgramIsNotUsedAfterAFailureWithoutMd5) {
    RememberCachedProgram();
    // The same dead URL, but a package without MD5. The cached program's digest in config.ini is
    // not enough on its own; a signature would be needed, and this program has none.
    StartPackageServer(Package({"http://127.0.0.1:" + FormatInt64(testing_support::ClosedPort()) + "/x.exe"}));
    ASSERT_TRUE(downloader->Start());
    EXPECT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    EXPECT_TRUE(Events("vSoftDownloadResult").empty());
}

namespace {

// Runs a program to its end and returns what it wrote to its output.
std::string OutputOf(const std::wstring& program, DWORD timeoutMs, const std::wstring& arguments = L"") {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    // The child is to inherit the write end alone, so the read end loses the inheritable flag that
    // the security attributes gave to both.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a buffer of our own and not a
    // constant.
    std::wstring line = testing_support::Quoted(program) + (arguments.empty() ? L"" : L" " + arguments);
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process);
    // Must come before the read loop: while this process holds a write end, the pipe never reports
    // its end and the loop would wait for ever. It is closed here also when the program did not
    // start.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
        // Reached once the child has closed its output, so the time limit covers the rest of its
        // exit and not the time spent reading.
        WaitForSingleObject(process.hProcess, timeoutMs);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    // Empty when the pipe or the process could not be made, which the callers see as missing JSON.
    return output;
}

}  // namespace

TEST_F(DownloaderTest, FetchSetupPrintsTheOutcomeAsOneJsonLine) {
    const std::string bytes = TestBytes(300000, 11);
    Serve(bytes, Md5Of(bytes));
    // Runs in a process of its own, with its own downloader, against the servers that Serve
    // started here.
    const std::string output = OutputOf(BinDir() + L"fetch_setup.exe", 60000);
    ASSERT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    const Json::Value line = ParseJson(output);
    EXPECT_EQ(line["state"].asInt(), DOWNLOAD_READY) << output;
    const std::wstring path = Telmar() + L"fetch_setup_setup.exe";
    EXPECT_EQ(line["path"].asString(), WideToUtf8(path));
    EXPECT_EQ(line["bytes"].asInt64(), 300000);
    EXPECT_EQ(line["md5"].asString(), Md5Of(bytes));
    EXPECT_EQ(line["starts"].asInt(), 1);
    EXPECT_GT(line["seconds"].asDouble(), 0.0);
    EXPECT_GT(line["peak_working_set"].asInt64(), 2 * 1024 * 1024);  // at least the two range buffers
    EXPECT_EQ(ReadFileBytes(path), bytes);
    // The order is looked for in the raw text, since a parsed Json::Value no longer tells in which
    // order its members stood.
    const std::vector<std::string> keys = {"state", "path", "bytes", "md5", "seconds", "starts", "peak_working_set"};
    size_t at = 0;
    for (const std::string& key : keys) {
        const size_t found = output.find("\"" + key + "\":", at);
        EXPECT_NE(found, std::string::npos) << key;  // in the agreed order
        // After a key that was not found the search goes on from the old position, so one missing
        // key does not fail the ones behind it.
        at = found == std::string::npos ? at : found;
    }
}

TEST_F(DownloaderTest, FetchSetupStoppedMidWayResumesInItsNextRun) {
    const std::string bytes = TestBytes(4 * 1024 * 1024, 31);
    // Each half of 2 MiB takes about a second at this pace, so the stop at 2097152 bytes, half the
    // file, comes while data is still arriving.
    Serve(bytes, Md5Of(bytes), Json::Value(Json::arrayValue), "3.1.4.2", 2 * 1024 * 1024);
    const Json::Value first = ParseJson(OutputOf(BinDir() + L"fetch_setup.exe", 60000, L"--stop-after-bytes 2097152"));
    EXPECT_TRUE(first["stopped"].asBool());
    EXPECT_GE(first["downloaded"].asInt64(), 2097152);
    // Less than the whole file, or there would be nothing left for the second run to resume.
    EXPECT_LT(first["downloaded"].asInt64(), static_cast<int64_t>(bytes.size()));
    const size_t before = Requests(*server, 3).size();
    // The record the stop left: at least what was written when it was
    // asked to stop (the buffers in hand are written as the connections end).
    ResumeRecord record;
    ASSERT_TRUE(ParseResumeRecord(ReadFileBytes(CDownloader::ResumeRecordPath(Telmar() + L"fetch_setup_setup.exe")),
                                  &record));
    EXPECT_GE(WrittenBytes(record), first["downloaded"].asInt64());

    const Json::Value second = ParseJson(OutputOf(BinDir() + L"fetch_setup.exe", 60000));
    EXPECT_EQ(second["state"].asInt(), DOWNLOAD_READY);
    EXPECT_FALSE(second["stopped"].asBool());
    EXPECT_EQ(second["md5"].asString(), Md5Of(bytes));
    // Each range goes on where the record says: nothing written before the
    // stop is asked for again.
    std::vector<std::string> expected, asked;
    for (const ResumeRange& range : record.ranges) {
        // next is the first byte not yet written and last is inclusive, so a finished range has
        // next == last + 1 and asks for nothing.
        if (range.next <= range.last) expected.push_back("bytes=" + FormatInt64(range.next) + "-" + FormatInt64(range.last));
    }
    // The second run sends one HEAD and then a GET for each unfinished range.
    const std::vector<Json::Value> requests = Requests(*server, before + 1 + expected.size());
    for (size_t i = before; i < requests.size(); ++i) {
        if (requests[i]["method"].asString() == "GET") asked.push_back(requests[i]["range"].asString());
    }
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
}

TEST_F(DownloaderTest, InstallerWritesItsStartingProgramIntoConfigIni) {
    // The real installer, started by this program: its parent.
    HANDLE installer = testing_support::StartProcess(
        testing_support::Quoted(BinDir() + settings::kInstallerNameW + L".exe"));
    ASSERT_NE(installer, nullptr);
    HWND window = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (window = FindWindowW(kMainWindowClass, nullptr)) != nullptr; }, 30000));
    const std::wstring self = BinDir() + L"download_downloader_tests.exe";
    // Compared without regard to case, as Windows paths may differ in case and still name the same
    // file.
    EXPECT_TRUE(WaitUntil([&] { return _wcsicmp(IniValue(L"launch_appname").c_str(), self.c_str()) == 0; }, 5000))
        << WideToUtf8(IniValue(L"launch_appname"));
    EXPECT_EQ(ReadFileBytes(ConfigIni()).substr(0, 2), "\xFF\xFE");
    // The installer is asked to quit through its window; the wait that follows lets it finish
    // before its handle is closed and the test ends.
    if (window != nullptr) testing_support::QuitInstaller(window);
    DWORD code = 99;
    EXPECT_TRUE(testing_support::WaitForExit(installer, 30000, &code));
    CloseHandle(installer);
}

TEST_F(DownloaderTest, RangeWorkerThatCannotBeCreatedIsReported) {
    // URL information whose URL no range worker accepts, handed over as the
    // URL worker hands it.
    auto* engine = static_cast<CDownloader*>(CreateDownloader(EngineLogger()));
    ASSERT_NE(engine, nullptr);
    UrlInfo info;
    info.length = 1001;
    info.fileName = L"setup.exe";
    info.urls = {"http://h/"};
    EXPECT_FALSE(engine->OnUrlInfo(info));
    // Two reports in a fixed order: first that the worker could not be initialised, then that the
    // thread could not be created.
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"初始化失败", "创建线程出错"}));
    EXPECT_EQ(Events("vSoftDownloadError").back().strings.at("error_type"), "下载线程出错");
    EXPECT_EQ(FileSizeOf(Telmar() + L"setup.exe"), 1001);  // the file was made and sized first
    engine->Release();
}

namespace {

// Resumption across downloaders (each run of the installer has its own):
// the record beside the partial file, and what the server is asked next.
class ResumeTest : public DownloaderTest {
protected:
    static constexpr int64_t kSize = 3000;
    // The quotes belong to the value: HTTP sends an entity tag with them, and If-Range must repeat
    // it exactly.
    static constexpr char kEtag[] = "\"v1\"";

    std::wstring Record() const { return CDownloader::ResumeRecordPath(Target()); }

    // False as long as no complete record can be parsed, so a test can poll with it while a
    // download runs.
    bool ReadRecord(ResumeRecord* record) const {
        return ParseResumeRecord(testing_support::ReadFileBytes(Record()), record);
    }

    // A partial file of an earlier run: the ranges [0, 2999] split in two,
    // written up to 1000 and 2000, and its record.
    void PlantPartial(const std::string& bytes, const std::string& md5) {
        // The file has its full length from the start, with zeros where nothing was written. Its
        // size therefore says nothing about progress; that is known from the record alone.
        std::string partial(bytes.size(), '\0');
        partial.replace(0, 1000, bytes.substr(0, 1000));
        partial.replace(1500, 500, bytes.substr(1500, 500));
        testing_support::WriteFileBytes(Target(), partial);
        ResumeRecord record;
        record.md5 = md5;
        record.length = kSize;
        record.url = url;
        record.validator = kEtag;
        // Each entry is first, next, last. Written so far: 1000 + 500 = 1500 bytes; still to
        // fetch: 1000 to 1499 and 2000 to 2999, another 1500.
        record.ranges = {{0, 1000, 1499}, {1500, 2000, 2999}};
        testing_support::WriteFileBytes(Record(), FormatResumeRecord(record));
    }

    // The Range and If-Range of every GET from request number from on,
    // once count requests have arrived since, sorted.
    std::vector<std::string> Gets(size_t count, size_t from = 0) {
        std::vector<std::string> gets;
        // Both arguments count requests of every kind. The HEAD of a run is therefore part of
        // count although it is left out of the result.
        const std::vector<Json::Value> requests = Requests(*server, from + count);
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i]["method"].asString() != "GET") continue;
            gets.push_back(requests[i]["range"].asString() + " " + requests[i]["if_range"].asString());
        }
        std::sort(gets.begin(), gets.end());
        return gets;
    }

    // The body bytes of every GET answer.
    int64_t BytesSent() {
        int64_t sent = 0;
        // The file may not exist yet, which means that no body has been logged as sent.
        if (!server->Has("sent.jsonl")) return 0;
        for (const std::string& line : SplitNarrow(server->Read("sent.jsonl", 0), "\n")) {
            sent += ParseJson(line)["body_bytes"].asInt64();
        }
        return sent;
    }

    // Tells three cases apart: -1 when there is no result event, 0 when the result carries no
    // resumed_bytes, and otherwise the reported number.
    int ResumedBytesReported() {
        const auto results = Events("vSoftDownloadResult");
        if (results.empty()) return -1;
        const auto found = results.back().ints.find("resumed_bytes");
        return found == results.back().ints.end() ? 0 : found->second;
    }
};

}  // namespace

TEST_F(ResumeTest, PlantedPartialResumesEachRangeWithIfRange) {
    const std::string bytes = TestBytes(kSize, 21);
    // Set before Serve, which copies route into the server's configuration; the tag must equal the
    // one in the planted record.
    route["etag"] = kEtag;
    Serve(bytes, Md5Of(bytes));
    PlantPartial(bytes, Md5Of(bytes));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    EXPECT_EQ(Gets(3), (std::vector<std::string>{"bytes=1000-1499 \"v1\"", "bytes=2000-2999 \"v1\""}));
    // Together with the 1500 resumed bytes this makes 3000, so nothing was sent twice.
    EXPECT_EQ(BytesSent(), 500 + 1000);
    EXPECT_EQ(ResumedBytesReported(), 1500);
    EXPECT_FALSE(FileExists(Record())) << "a finished download keeps no record";
}

TEST_F(ResumeTest, StoppedDownloadResumesFromTheRecordOfItsLastBlock) {
    // Each range passes the 1 MiB buffer twice at a slow line's pace.
    const std::string bytes = TestBytes(5 * 1024 * 1024, 22);
    // Each range of 2.5 MiB fills the buffer twice and leaves half a buffer, for over a second at
    // this pace, which leaves time to stop after the first full block.
    Serve(bytes, Md5Of(bytes), Json::Value(Json::arrayValue), "3.1.4.2", 2 * 1024 * 1024);
    ASSERT_TRUE(downloader->Start());
    ResumeRecord record;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!ReadRecord(&record) || record.ranges.size() != 2) return false;
            for (const ResumeRange& range : record.ranges) {
                // Waits until both ranges have at least one full block on record, so both have
                // something to resume.
                if (range.next - range.first < 1024 * 1024) return false;
            }
            return true;
        },
        30000));
    downloader.reset();  // the installer ends
    // Read again after the release, since stopping may have written further blocks and moved the
    // ranges on.
    ASSERT_TRUE(ReadRecord(&record));
    EXPECT_EQ(record.md5, Md5Of(bytes));
    EXPECT_EQ(record.length, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(record.url, url);
    // A strong entity tag starts with a quote, a weak one with W/. If-Range may carry only a
    // strong one.
    EXPECT_EQ(record.validator.front(), '"');
    const size_t before = Requests(*server, 3).size();

    // A new downloader knows nothing of the first, so what it resumes can come only from the
    // record on disk.
    downloader.reset(CreateDownloader(EngineLogger()));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_TRUE(ReadFileBytes(Target()) == bytes);
    std::vector<std::string> resumed;
    const std::vector<Json::Value> requests = Requests(*server, before + 3);
    for (size_t i = before; i < requests.size(); ++i) {
        if (requests[i]["method"].asString() != "GET") continue;
        resumed.push_back(requests[i]["range"].asString());
        EXPECT_EQ(requests[i]["if_range"].asString(), record.validator);
    }
    std::sort(resumed.begin(), resumed.end());
    EXPECT_EQ(resumed, (std::vector<std::string>{
                           "bytes=" + FormatInt64(record.ranges[0].next) + "-" + FormatInt64(record.ranges[0].last),
                           "bytes=" + FormatInt64(record.ranges[1].next) + "-" + FormatInt64(record.ranges[1].last)}));
    EXPECT_EQ(ResumedBytesReported(), WrittenBytes(record));
    EXPECT_TRUE(ErrorStatuses().empty());
}

TEST_F(ResumeTest, EveryDoubtStartsAFreshDownload) {
    const std::string bytes = TestBytes(kSize, 23);
    const std::string md5 = Md5Of(bytes);
    // Each entry damages the planted state in one way after PlantPartial has made it good, so the
    // doubt it names is the single reason to start afresh.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"another package", [&] { PlantPartial(bytes, "0123456789abcdef0123456789abcdef"); }},
        {"garbage record", [&] { testing_support::WriteFileBytes(Record(), "brisol-resume 1\nmd5 \x01\x02\n"); }},
        {"truncated partial file",
         [&] { testing_support::WriteFileBytes(Target(), ReadFileBytes(Target()).substr(0, 1800)); }},
        {"partial file with a second name (a hard link)",
         [&] { ASSERT_TRUE(CreateHardLinkW((Telmar() + L"other").c_str(), Target().c_str(), nullptr)); }},
    };
    route["etag"] = kEtag;
    Serve(bytes, md5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log does not exist before the first request, and one server takes the requests of
        // all four cases, so each case looks only at those after this index.
        const size_t before = server->Has("requests.jsonl") ? Requests(*server, 0).size() : 0;
        PlantPartial(bytes, md5);
        // Taken before the damage. A hard link shares its contents with the target, so "other"
        // must still hold exactly this after the download.
        const std::string linked = ReadFileBytes(Target());
        c.spoil();
        downloader.reset(CreateDownloader(EngineLogger()));
        ASSERT_TRUE(downloader->Start());
        ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
        EXPECT_EQ(ReadFileBytes(Target()), bytes);
        // Both ranges start from their first byte. The tag still goes along, now learned from the
        // server's answer and not from the record.
        EXPECT_EQ(Gets(3, before), (std::vector<std::string>{"bytes=0-1499 \"v1\"", "bytes=1500-2999 \"v1\""}));
        EXPECT_EQ(ResumedBytesReported(), 0);
        if (FileExists(Telmar() + L"other")) {
            EXPECT_EQ(ReadFileBytes(Telmar() + L"other"), linked) << "written through the link";
            DeleteFileW((Telmar() + L"other").c_str());
        }
        // The downloader holds the verified file against deletion, so it has to go before
        // DeleteFileW can work.
        downloader.reset();
        DeleteFileW(Target().c_str());
        // ResumedBytesReported looks at the last result event, which must not be one from an
        // earlier case.
        ForgetEvents();
    }
}

TEST_F(ResumeTest, FileChangedOnTheServerIsFetchedWholeAgain) {
    const std::string bytes = TestBytes(kSize, 24);
    route["etag"] = "\"v2\"";  // the record says v1
    // The package's MD5 matches the record, so the changed tag is all that tells against the
    // partial file.
    Serve(bytes, Md5Of(bytes));
    PlantPartial(bytes, Md5Of(bytes));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    // The resumed ranges ask with the old validator; the first 200 is the
    // whole file and the other range is withdrawn (before it asked, when
    // that 200 came first).
    const std::vector<std::string> gets = Gets(3);
    ASSERT_GE(gets.size(), 1u);
    ASSERT_LE(gets.size(), 2u);
    const std::vector<std::string> resumed = {"bytes=1000-1499 \"v1\"", "bytes=2000-2999 \"v1\""};
    for (const std::string& get : gets) EXPECT_NE(std::find(resumed.begin(), resumed.end(), get), resumed.end()) << get;
    // At least the whole file was sent; the withdrawn range may have received some bytes as well.
    EXPECT_GE(BytesSent(), kSize);
    EXPECT_EQ(ResumedBytesReported(), 0);
    EXPECT_TRUE(ErrorStatuses().empty());
}

TEST_F(ResumeTest, WrongBytesInAResumedPartAreNeverRunAndNeverResumedAgain) {
    const std::string bytes = TestBytes(kSize, 25);
    route["etag"] = kEtag;
    Serve(bytes, Md5Of(bytes));
    // The record itself is flawless, so the missing parts are fetched and added. Only the digest
    // of the finished file shows that the 1500 older bytes are wrong.
    PlantPartial(TestBytes(kSize, 26), Md5Of(bytes));  // written parts of another file
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_FAILED);
    EXPECT_EQ(downloader->GetVerifiedFile(), INVALID_HANDLE_VALUE);
    ResumeRecord record;
    ASSERT_TRUE(ReadRecord(&record));
    // The record is still there but its ranges are back at their start. Without that, the next
    // Start would resume the same wrong bytes and fail again.
    EXPECT_EQ(WrittenBytes(record), 0) << "the checked bytes are forgotten";
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
}

TEST_F(ResumeTest, WithoutThePackageMd5NothingIsRecordedOrResumed) {
    const std::string bytes = TestBytes(kSize, 27);
    route["etag"] = kEtag;
    // With no MD5 in the package there is nothing to tie a partial file to this package, so the
    // planted one is passed over.
    Serve(bytes, "");
    PlantPartial(bytes, Md5Of(bytes));
    ASSERT_TRUE(downloader->Start());
    RunToEnd(downloader.get());  // unsigned: never ready
    EXPECT_EQ(Gets(3), (std::vector<std::string>{"bytes=0-1499 \"v1\"", "bytes=1500-2999 \"v1\""}));
    // Not only is no new record written: the planted one is gone too.
    EXPECT_FALSE(FileExists(Record()));
}

TEST_F(DownloaderTest, ServerThatIgnoresEveryRangeIsFetchedWholeOverOneConnection) {
    const std::string bytes = TestBytes(300000, 28);
    // The server ignores Range but says nothing about it beforehand, so two ranges are planned and
    // the truth shows only in the first answer.
    route["ranges"] = false;
    Serve(bytes, Md5Of(bytes));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    // The other range is asked for too unless the whole file came first.
    const size_t asked = RangesAsked(*server, 3).size();
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, 2u) << "no retries";
    EXPECT_TRUE(ErrorStatuses().empty());
}

TEST_F(DownloaderTest, AcceptRangesNonePlansOneRange) {
    const std::string bytes = TestBytes(300000, 29);
    route["ranges"] = false;
    // Here the answer to the HEAD says so in advance, so a single range over the whole file is
    // planned and no second connection is opened.
    route["accept_ranges"] = "none";
    Serve(bytes, Md5Of(bytes));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    EXPECT_EQ(RangesAsked(*server, 2), (std::vector<std::string>{"bytes=0-299999"}));
}

TEST_F(DownloaderTest, ChunkedRangeAnswersAreNeverWritten) {
    const std::string bytes = TestBytes(300000, 30);
    // One fault for each of the first two GETs; the repeated ones are answered normally.
    Serve(bytes, Md5Of(bytes), ParseJson(R"([{"chunked": true}, {"chunked": true}])"));
    ASSERT_TRUE(downloader->Start());
    ASSERT_EQ(RunToEnd(downloader.get()), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(Target()), bytes);
    // One HEAD and four GETs: both ranges are asked for twice from their first byte, which shows
    // that nothing of the chunked answers was counted as written.
    std::vector<std::string> ranges = RangesAsked(*server, 5);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-149999", "bytes=0-149999", "bytes=150000-299999",
                                                "bytes=150000-299999"}));
}
