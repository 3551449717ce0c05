// The downloader against a server no one here wrote: Debian's nginx on
// loopback (tests/doubles/peers/nginx_fixture.py), with its own ranges, HEAD
// answers, relative redirects and per-connection rate limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "download/downloader.h"
#include "download/resume_record.h"
#include "support/download_support.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"

using namespace testing_support;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

// Each test fills files, starts its nginx peers and a package server that names the URL, then runs
// the real downloader. What it checks is the downloaded bytes, the final URL and, where ranges
// matter, nginx's own access log.
class NginxTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        // Downloads and their resume records land in this folder, so a leftover from an earlier
        // test could be resumed or reused instead of fetched.
        DeleteDirectoryTree(GetCacheFolder() + L"TELMAR\\");
        CreateDirectoryTree(GetCacheFolder() + L"TELMAR\\");
    }

    // nginx.log lines of the ranged GETs: request line, Range and status.
    std::vector<std::string> RangedGets(const PeerFixture& nginx, size_t count) {
        std::vector<std::string> gets;
        WaitUntil(
            [&] {
                // Each poll reads the whole log again, so lines kept from the last poll would
                // count twice.
                gets.clear();
                for (const std::string& line : SplitNarrow(nginx.Read("access.log", 0), "\n")) {
                    if (line.compare(0, 4, "GET ") == 0) gets.push_back(line);
                }
                return gets.size() >= count;
            },
            5000);
        // The two ranges finish in either order; sorting makes the list comparable with a fixed
        // one.
        std::sort(gets.begin(), gets.end());
        return gets;
    }

    // Belongs to the fixture, so it outlives the nginx peers, which are locals of the test bodies.
    ServedFiles files;
};

// nginx on ::1 serving bytes as /setup.exe.
Json::Value IPv6Nginx(const ServedFiles& files) {
    Json::Value config;
    config["address"] = "::1";
    config["port"] = 0;
    config["root"] = files.root();
    return config;
}

// The package names url; the download ends ready at finalUrl with bytes.
void ExpectDownload(const std::string& url, const std::string& finalUrl, const std::string& bytes) {
    // FileMd5Hex takes a path, so the bytes go through a scratch file to get the MD5 the package
    // announces.
    testing_support::TempFolder scratch;
    testing_support::WriteFileBytes(scratch / L"x", bytes);
    PeerFixture packages("package_server.py", PackageServerConfig(Package({url}, FileMd5Hex(scratch / L"x"))));
    // A failed ASSERT here ends this helper, not the calling test.
    ASSERT_TRUE(packages.ready());
    IDownloader* downloader = CreateDownloader(EngineLogger());
    ASSERT_NE(downloader, nullptr);
    ASSERT_TRUE(downloader->Start());
    EXPECT_EQ(RunToEnd(downloader), DOWNLOAD_READY) << url;
    EXPECT_EQ(downloader->GetDownloadUrl(), finalUrl);
    EXPECT_EQ(ReadFileBytes(downloader->GetFilePath()), bytes) << url;
    downloader->Release();
}

}  // namespace

TEST_F(NginxTest, DownloadsThroughARelativeRedirectInTwoRanges) {
    const std::string bytes = TestBytes(300001, 12);
    files.Add("setup.exe", bytes);
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["port"] = 0;
    config["root"] = files.root();
    config["limit_rate"] = "1m";
    config["redirects"]["/latest.exe"] = "/setup.exe";
    PeerFixture nginx("nginx_fixture.py", config);
    ASSERT_TRUE(nginx.ready());
    ExpectDownload(BaseUrl(nginx) + "/latest.exe", BaseUrl(nginx) + "/setup.exe", bytes);
    // The split is at 300001 / 2 = 150000: the first range ends at 149999 and the second takes the
    // odd byte, 300000 - 150000 + 1 = 150001. Both ask for /setup.exe, so the redirect was
    // resolved before the ranges were requested.
    EXPECT_EQ(RangedGets(nginx, 2),
              (std::vector<std::string>{"GET /setup.exe HTTP/1.1 \"bytes=0-149999\" 206 150000",
                                        "GET /setup.exe HTTP/1.1 \"bytes=150000-300000\" 206 150001"}));
}

TEST_F(NginxTest, StoppedDownloadResumesWithNginxsOwnETag) {
    // Three 1 MiB blocks a range at 512 KiB/s: seconds between the first
    // block recorded and the end, so the stop comes in the middle.
    const std::string bytes = TestBytes(6 * 1024 * 1024, 13);
    files.Add("setup.exe", bytes);
    Json::Value config;
    config["address"] = "127.0.0.1";
    config["port"] = 0;
    config["root"] = files.root();
    config["limit_rate"] = "512k";
    PeerFixture nginx("nginx_fixture.py", config);
    ASSERT_TRUE(nginx.ready());
    testing_support::TempFolder scratch;
    testing_support::WriteFileBytes(scratch / L"x", bytes);
    PeerFixture packages("package_server.py",
                         PackageServerConfig(Package({BaseUrl(nginx) + "/setup.exe"}, FileMd5Hex(scratch / L"x"))));
    ASSERT_TRUE(packages.ready());

    IDownloader* downloader = CreateDownloader(EngineLogger());
    ASSERT_TRUE(downloader->Start());
    ResumeRecord record;
    std::wstring path;
    // Polls until both ranges have recorded progress. An empty path or a record that does not
    // parse yet just means another poll.
    ASSERT_TRUE(WaitUntil(
        [&] {
            path = downloader->GetFilePath();
            if (path.empty() || !ParseResumeRecord(ReadFileBytes(CDownloader::ResumeRecordPath(path)), &record)) {
                return false;
            }
            return record.ranges.size() == 2 && record.ranges[0].next > record.ranges[0].first &&
                   record.ranges[1].next > record.ranges[1].first;
        },
        30000));
    downloader->Release();
    // Read again after the release, since the ranges may have moved on since the last poll; the
    // expected requests below need the final positions.
    ASSERT_TRUE(ParseResumeRecord(ReadFileBytes(CDownloader::ResumeRecordPath(path)), &record));
    // A weak ETag would start with W/ and a date with a letter.
    EXPECT_EQ(record.validator.front(), '"') << "nginx's strong ETag";

    downloader = CreateDownloader(EngineLogger());
    ASSERT_TRUE(downloader->Start());
    EXPECT_EQ(RunToEnd(downloader), DOWNLOAD_READY);
    // EXPECT_EQ would print both 6 MiB strings on a mismatch.
    EXPECT_TRUE(ReadFileBytes(downloader->GetFilePath()) == bytes);
    downloader->Release();
    std::vector<std::string> expected;
    // Each range must go on at next up to its inclusive last byte. With next at 1048576 in the
    // first range, the line is bytes=1048576-3145727 and 2097152 bytes sent.
    for (const ResumeRange& range : record.ranges) {
        const std::string asked = "bytes=" + FormatInt64(range.next) + "-" + FormatInt64(range.last);
        expected.push_back("GET /setup.exe HTTP/1.1 \"" + asked + "\" 206 " + FormatInt64(range.last - range.next + 1));
    }
    // Two GETs come from the stopped run and two from the resumed one. The stopped ones were cut
    // at an unpredictable byte count, so the resumed lines are looked up rather than the whole
    // list compared.
    const std::vector<std::string> gets = RangedGets(nginx, 4);
    for (const std::string& line : expected) {
        EXPECT_NE(std::find(gets.begin(), gets.end(), line), gets.end()) << line;
    }
}

// A mirror on IPv6 only, reached through a Location with an IPv6 literal
// from an IPv4 server.
TEST_F(NginxTest, FollowsALocationWithAnIPv6LiteralToAnIPv6OnlyMirror) {
    const std::string bytes = TestBytes(300001, 21);
    files.Add("setup.exe", bytes);
    // Started before the IPv4 server, whose Location needs this one's port.
    PeerFixture v6("nginx_fixture.py", IPv6Nginx(files));
    ASSERT_TRUE(v6.ready()) << v6.Error();
    const std::string literalUrl = "http://[::1]:" + FormatInt64(v6.port()) + "/setup.exe";
    Json::Value v4config;
    v4config["address"] = "127.0.0.1";
    v4config["port"] = 0;
    v4config["root"] = files.root();
    v4config["redirects"]["/latest.exe"] = literalUrl;
    PeerFixture v4("nginx_fixture.py", v4config);
    ASSERT_TRUE(v4.ready()) << v4.Error();
    // The IPv4 server has the same root and could serve /setup.exe too, so it is the final URL
    // that shows the IPv6 mirror was used.
    ExpectDownload(BaseUrl(v4) + "/latest.exe", literalUrl, bytes);
}

// The package URL names a host with an IPv6 address only.
TEST_F(NginxTest, DownloadsFromAnIPv6OnlyMirrorByName) {
    const std::string bytes = TestBytes(300001, 22);
    files.Add("setup.exe", bytes);
    PeerFixture v6("nginx_fixture.py", IPv6Nginx(files));
    ASSERT_TRUE(v6.ready()) << v6.Error();
    const std::string url = "http://v6only.brisol.example:" + FormatInt64(v6.port()) + "/setup.exe";
    // Without a redirect the final URL is the package's own, host name included.
    ExpectDownload(url, url, bytes);
}
