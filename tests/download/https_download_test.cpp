// The downloader over https against Debian's nginx with the test PKI: a
// package URL on plain http redirected to https, byte-exact and MD5-checked
// in two ranges; a drop inside a TLS record resumed through the CONNECT
// proxy; every bad certificate and a stalled handshake failing with its
// tls: status and nothing written; a redirect back to plain http refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "download/downloader.h"
#include "support/download_support.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/strings.h"

using namespace testing_support;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

std::wstring Telmar() { return GetCacheFolder() + L"TELMAR\\"; }

struct DownloaderDeleter {
    void operator()(IDownloader* downloader) const { downloader->Release(); }
};

class HttpsDownload : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        DeleteDirectoryTree(Telmar());
        CreateDirectoryTree(Telmar());
        bytes_ = TestBytes(2500001, 20);  // each range longer than the workers' 1 MiB buffer
        files_.Add("setup.exe", bytes_);
        testing_support::TempFolder scratch;
        testing_support::WriteFileBytes(scratch / L"x", bytes_);
        md5_ = FileMd5Hex(scratch / L"x");
    }

    // nginx on 127.0.0.1 serving the file; with TLS when certificate is set.
    Json::Value Nginx(const std::string& certificate = "") const {
        if (!certificate.empty()) return testing_support::TlsNginx(files_.root(), certificate);
        Json::Value config;
        config["address"] = "127.0.0.1";
        config["port"] = 0;
        config["root"] = files_.root();
        return config;
    }

    // The package names url; runs the downloader as the progress page does.
    int Download(const std::string& url) {
        packages_.reset();  // the package server's address is the build's: one at a time
        packages_ = std::make_unique<PeerFixture>("package_server.py", PackageServerConfig(Package({url}, md5_)));
        if (!packages_->ready()) return -1;
        downloader_.reset(CreateDownloader(EngineLogger()));
        if (!downloader_ || !downloader_->Start()) return -1;
        return RunToEnd(downloader_.get(), 60000);
    }

    // What a server sent bodies for: its access.log's GET lines, sorted.
    static std::vector<std::string> Gets(const PeerFixture& nginx) {
        std::vector<std::string> gets;
        for (const std::string& line : SplitNarrow(nginx.Read("access.log", 0), "\n")) {
            if (line.compare(0, 4, "GET ") == 0) gets.push_back(line);
        }
        std::sort(gets.begin(), gets.end());
        return gets;
    }

    // No file of the setup program's name came into the cache folder, or an empty one.
    static bool NothingWritten() {
        const std::string written = ReadFileBytes(Telmar() + L"download_downloader_tests_setup.exe");
        return written.empty();
    }

    ServedFiles files_;
    std::string bytes_;
    std::string md5_;
    std::unique_ptr<PeerFixture> packages_;
    std::unique_ptr<IDownloader, DownloaderDeleter> downloader_;
};

}  // namespace

TEST_F(HttpsDownload, PlainUrlRedirectedToHttpsIsFetchedByteExactInTwoRanges) {
    PeerFixture secure("nginx_fixture.py", Nginx("server"));
    ASSERT_TRUE(secure.ready()) << secure.Error();
    const std::string httpsUrl = "https://tls.brisol.example:" + FormatInt64(secure.port()) + "/setup.exe";
    Json::Value plainConfig = Nginx();
    plainConfig["redirects"]["/latest.exe"] = httpsUrl;
    PeerFixture plain("nginx_fixture.py", plainConfig);
    ASSERT_TRUE(plain.ready()) << plain.Error();

    ASSERT_EQ(Download(BaseUrl(plain) + "/latest.exe"), DOWNLOAD_READY);
    EXPECT_EQ(downloader_->GetDownloadUrl(), httpsUrl);
    EXPECT_EQ(ReadFileBytes(downloader_->GetFilePath()), bytes_);
    EXPECT_TRUE(ErrorStatuses().empty());
    downloader_.reset();
    EXPECT_EQ(Gets(secure), (std::vector<std::string>{"GET /setup.exe HTTP/1.1 \"bytes=0-1249999\" 206 1250000",
                                                      "GET /setup.exe HTTP/1.1 \"bytes=1250000-2500000\" 206 1250001"}));
    EXPECT_TRUE(Gets(plain).empty());  // the plain server only answered the HEAD's redirect
}

TEST_F(HttpsDownload, RelativeRedirectOnHttpsStaysOnHttps) {
    Json::Value config = Nginx("server");
    config["redirects"]["/latest.exe"] = "/setup.exe";  // nginx sends it as written: relative
    PeerFixture secure("nginx_fixture.py", config);
    ASSERT_TRUE(secure.ready()) << secure.Error();
    const std::string base = "https://tls.brisol.example:" + FormatInt64(secure.port());
    ASSERT_EQ(Download(base + "/latest.exe"), DOWNLOAD_READY);
    EXPECT_EQ(downloader_->GetDownloadUrl(), base + "/setup.exe");
    EXPECT_EQ(ReadFileBytes(downloader_->GetFilePath()), bytes_);
    downloader_.reset();
    EXPECT_EQ(Gets(secure).size(), 2u);
}

TEST_F(HttpsDownload, DropInsideATlsRecordThroughTheProxyIsResumedAndEndsIdentical) {
    PeerFixture secure("nginx_fixture.py", Nginx("server"));
    ASSERT_TRUE(secure.ready()) << secure.Error();
    // Every connection is cut once 300007 bytes of its answer went through,
    // in the middle of a record: the package answer and the HEAD are
    // shorter, each range needs several connections.
    PeerFixture proxy("proxy_fixture.py", testing_support::RelayingProxy(300007));
    ASSERT_TRUE(proxy.ready()) << proxy.Error();
    testing_support::UseProxy(settings(), proxy.port());
    const std::string url = "https://tls.brisol.example:" + FormatInt64(secure.port()) + "/setup.exe";
    ASSERT_EQ(Download(url), DOWNLOAD_READY);
    EXPECT_EQ(ReadFileBytes(downloader_->GetFilePath()), bytes_);
    downloader_.reset();
    // Each range went on from a later byte after every cut, never again
    // from its start.
    const std::vector<std::string> gets = Gets(secure);
    EXPECT_GE(gets.size(), 4u);
    int starts = 0;
    for (const std::string& get : gets) {
        if (get.find("\"bytes=0-") != std::string::npos || get.find("\"bytes=1250000-") != std::string::npos) {
            ++starts;
        }
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(proxy.Read("conn-0.bin").compare(0, 8, "CONNECT "), 0);
}

namespace {

struct BadPeer {
    const char* name;
    const char* certificate;  // empty: a listener that never answers the handshake
    const char* host;
    const char* status;
};

const BadPeer kBadPeers[] = {
    {"Expired", "expired", "tls-expired.brisol.example", "获取头信息失败 tls:800b0101"},
    {"WrongHost", "wrong_host", "tls-wronghost.brisol.example", "获取头信息失败 tls:800b010f"},
    {"SelfSigned", "self_signed", "tls-self.brisol.example", "获取头信息失败 tls:800b0109"},
    {"StalledHandshake", "", "tls-stall.brisol.example", "获取头信息失败 tls:8007274c"},
};

void PrintTo(const BadPeer& peer, std::ostream* out) { *out << peer.name; }

// One process per peer: the package record is the process's.
class HttpsBadPeer : public HttpsDownload, public ::testing::WithParamInterface<BadPeer> {};

}  // namespace

TEST_P(HttpsBadPeer, FailsTheDownloadWithItsTlsStatusAndWritesNothing) {
    const BadPeer& c = GetParam();
    // Accepts TCP (the backlog does) and never answers the client's hello.
    testing_support::SilentListener stall;
    std::unique_ptr<PeerFixture> server;
    uint16_t port = stall.port();
    if (*c.certificate) {
        server = std::make_unique<PeerFixture>("nginx_fixture.py", Nginx(c.certificate));
        ASSERT_TRUE(server->ready()) << server->Error();
        port = server->port();
    }
    EXPECT_EQ(Download("https://" + std::string(c.host) + ":" + FormatInt64(port) + "/setup.exe"), DOWNLOAD_FAILED);
    const std::vector<std::string> statuses = ErrorStatuses();
    // Refused once: no second HEAD, no retry through a proxy.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), c.status), 1) << (statuses.empty() ? "" : statuses[0]);
    downloader_.reset();
    EXPECT_TRUE(NothingWritten());
    if (server) EXPECT_EQ(server->Read("access.log", 0), "");  // not a request reached it
}

INSTANTIATE_TEST_SUITE_P(Peers, HttpsBadPeer, ::testing::ValuesIn(kBadPeers),
                         [](const ::testing::TestParamInfo<BadPeer>& info) { return std::string(info.param.name); });

TEST_F(HttpsDownload, RedirectFromHttpsToPlainHttpIsRefused) {
    PeerFixture plain("nginx_fixture.py", Nginx());
    ASSERT_TRUE(plain.ready()) << plain.Error();
    Json::Value secureConfig = Nginx("server");
    secureConfig["redirects"]["/old.exe"] = BaseUrl(plain) + "/setup.exe";
    PeerFixture secure("nginx_fixture.py", secureConfig);
    ASSERT_TRUE(secure.ready()) << secure.Error();

    EXPECT_EQ(Download("https://tls.brisol.example:" + FormatInt64(secure.port()) + "/old.exe"), DOWNLOAD_FAILED);
    const std::vector<std::string> statuses = ErrorStatuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "获取头信息失败"), statuses.end());
    downloader_.reset();
    EXPECT_TRUE(NothingWritten());
    // The plain server was never asked.
    EXPECT_EQ(plain.Read("access.log", 0), "");
}
