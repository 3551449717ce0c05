// The URL information worker against the reference package server and
// file servers on loopback: redirects, names, lengths, the fallback to the
// built-in URL and every failure event.
#include "download/query_url_info_thread.h"

#include <gtest/gtest.h>

#include <mutex>

#include "build_settings.h"
#include "support/download_support.h"
#include "platform/strings.h"

using namespace testing_support;

namespace {

// The test program's own file name without ".exe".
const wchar_t kProgramStem[] = L"download_url_tests";

// Takes the result on the worker's thread and lets the test read it from its own. Both getters
// return copies made under the lock, and the call count lets a test check that the result came
// once or not at all.
class InfoCatcher : public IUrlInfoReceiver {
public:
    bool OnUrlInfo(const UrlInfo& info) override {
        std::lock_guard<std::mutex> lock(mutex_);
        info_ = info;
        ++calls_;
        return true;
    }
    UrlInfo info() {
        std::lock_guard<std::mutex> lock(mutex_);
        return info_;
    }
    int calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    UrlInfo info_;
    int calls_ = 0;
};

// What a query left behind, copied out so that a test can check it after the worker and the
// receiver are gone.
struct Outcome {
    bool finished = false;
    int calls = 0;
    UrlInfo info;
    std::string fallbackUrl;
};

Outcome RunQuery(DWORD timeoutMs = 20000) {
    InfoCatcher catcher;
    QueryUrlInfoThread worker(catcher, EngineLogger());
    Outcome outcome;
    outcome.finished = testing_support::WaitUntil([&] { return worker.finished(); }, timeoutMs);
    outcome.calls = catcher.calls();
    outcome.info = catcher.info();
    outcome.fallbackUrl = worker.fallbackUrl();
    return outcome;
}

Json::Value FileRoute(const std::string& file) {
    Json::Value route;
    route["file"] = file;
    return route;
}

Json::Value RedirectRoute(int status, const std::string& location) {
    Json::Value route;
    route["status"] = status;
    // An empty location leaves the field out, which gives a redirect without a Location header.
    if (!location.empty()) route["location"] = location;
    return route;
}

// count is the number of requests to wait for and not a limit on the result, so an unexpected
// extra request shows up in the comparison.
std::vector<std::string> PathsAsked(const PeerFixture& server, size_t count) {
    std::vector<std::string> paths;
    for (const Json::Value& request : Requests(server, count)) {
        paths.push_back(request["method"].asString() + " " + request["path"].asString());
    }
    return paths;
}

class UrlInfoTest : public DownloadTest {
protected:
    // A file server of config, and the package server listing paths on it.
    PeerFixture& ServeAndList(const Json::Value& config, const std::vector<std::string>& paths) {
        // The file server has to run first, because its port becomes known only then and the
        // package record lists full URLs. Neither server is checked here; the tests do that for
        // both before they start a query.
        server_ = std::make_unique<PeerFixture>("file_server.py", config);
        std::vector<std::string> urls;
        for (const std::string& path : paths) urls.push_back(BaseUrl(*server_) + path);
        packages = std::make_unique<PeerFixture>("package_server.py", PackageServerConfig(Package(urls)));
        return *server_;
    }

    ServedFiles files;
    const std::string setup = files.Add("setup.bin", TestBytes(4321));
    std::unique_ptr<PeerFixture> packages;
    std::unique_ptr<PeerFixture> server_;
};

}  // namespace

// The first HEAD gets the 302, the second the length. The result lists the final URL and not /a,
// so a later download needs no redirect.
TEST_F(UrlInfoTest, RelativeRedirectJoinsTheUrlsHostAndPort) {
    Json::Value config = FileServerConfig();
    config["routes"]["/a"] = RedirectRoute(302, "/dl/setup.exe");
    config["routes"]["/dl/setup.exe"] = FileRoute(setup);
    PeerFixture& server = ServeAndList(config, {"/a"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.info.length, 4321);
    ASSERT_EQ(outcome.info.urls.size(), 1u);
    EXPECT_EQ(outcome.info.urls[0], BaseUrl(server) + "/dl/setup.exe");
    // No Content-Disposition: the program's own name and the URL's last segment.
    EXPECT_EQ(outcome.info.fileName, std::wstring(kProgramStem) + L"_setup.exe");
    EXPECT_EQ(PathsAsked(server, 2), (std::vector<std::string>{"HEAD /a", "HEAD /dl/setup.exe"}));
    EXPECT_EQ(Requests(server, 2)[1]["host"].asString(), "127.0.0.1");
    EXPECT_TRUE(outcome.fallbackUrl.empty());
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The chain is /a on the first server, /b on the second, then a Location of "/c". That path is
// joined to the host and port of the listed URL and not to the server that sent it, so the third
// HEAD goes back to the first server.
TEST_F(UrlInfoTest, RelativeRedirectAfterAnotherHostGoesBackToTheFirst) {
    Json::Value second = FileServerConfig("127.0.0.2");
    second["routes"]["/b"] = RedirectRoute(302, "/c");
    // Started first because the other server's redirect needs this one's port.
    PeerFixture two("file_server.py", second);
    ASSERT_TRUE(two.ready());
    Json::Value first = FileServerConfig("127.0.0.1");
    first["routes"]["/a"] = RedirectRoute(301, BaseUrl(two, "127.0.0.2") + "/b");
    first["routes"]["/c"] = FileRoute(setup);
    PeerFixture one("file_server.py", first);
    ASSERT_TRUE(one.ready());
    PeerFixture packages("package_server.py", PackageServerConfig(Package({BaseUrl(one) + "/a"})));
    ASSERT_TRUE(packages.ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    ASSERT_EQ(outcome.info.urls.size(), 1u);
    EXPECT_EQ(outcome.info.urls[0], BaseUrl(one) + "/c");
    EXPECT_EQ(outcome.info.length, 4321);
    EXPECT_EQ(PathsAsked(one, 2), (std::vector<std::string>{"HEAD /a", "HEAD /c"}));
    EXPECT_EQ(PathsAsked(two, 1), (std::vector<std::string>{"HEAD /b"}));
}

// The two files differ in length and name, so a value taken from the wrong answer would show: 99
// in place of 4321, or second.exe in place of first.exe. The URLs keep the order of the package
// record.
TEST_F(UrlInfoTest, NameAndLengthComeFromTheFirstUrlLaterOnesOnlyAddTheirUrl) {
    const std::string other = files.Add("other.bin", TestBytes(99, 2));
    Json::Value config = FileServerConfig();
    config["routes"]["/one.exe"] = FileRoute(setup);
    config["routes"]["/one.exe"]["disposition"] = "attachment; filename=\"first.exe\"";
    config["routes"]["/two.exe"] = FileRoute(other);
    config["routes"]["/two.exe"]["disposition"] = "attachment; filename=\"second.exe\"";
    PeerFixture& server = ServeAndList(config, {"/one.exe", "/two.exe"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.info.length, 4321);
    EXPECT_EQ(outcome.info.fileName, L"first.exe");
    EXPECT_EQ(outcome.info.urls,
              (std::vector<std::string>{BaseUrl(server) + "/one.exe", BaseUrl(server) + "/two.exe"}));
}

namespace {

// One HEAD answer's header lines and the name the worker makes of them.
struct NameCase {
    const char* label;
    const char* disposition;  // "" for none
    bool lowerCase;
    const wchar_t* name;
};

// GoogleTest finds this function through the argument's type and prints the label in failure
// messages instead of the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// Adds the parameter to the existing fixture, so the cases can use ServeAndList and the served
// file.
class UrlInfoNames : public UrlInfoTest, public ::testing::WithParamInterface<NameCase> {};

// A name that could leave the folder or means a device is not repaired but dropped, and the name
// is then made as if no Content-Disposition had come: "download_url_tests", an underscore and the
// URL's "pkg.exe".
const NameCase kNameCases[] = {
    {"Quoted", "attachment; filename=\"a b.exe\"", false, L"a b.exe"},
    {"Unquoted", "attachment; filename=x.exe", false, L"x.exe"},
    {"LowerCaseHeaderNames", "attachment; filename=low.exe", true, L"low.exe"},
    {"ParentFolder", "attachment; filename=\"..\\..\\evil.exe\"", false, L"download_url_tests_pkg.exe"},
    {"SlashPath", "attachment; filename=\"../evil.exe\"", false, L"download_url_tests_pkg.exe"},
    {"Drive", "attachment; filename=\"C:\\evil.exe\"", false, L"download_url_tests_pkg.exe"},
    {"DeviceName", "attachment; filename=CON", false, L"download_url_tests_pkg.exe"},
    {"NoDisposition", "", false, L"download_url_tests_pkg.exe"},
};

}  // namespace

TEST_P(UrlInfoNames, NameFromTheAnswerOrTheUrl) {
    const NameCase& c = GetParam();
    Json::Value config = FileServerConfig();
    Json::Value route = FileRoute(setup);
    if (*c.disposition) route["disposition"] = c.disposition;
    route["lower_case"] = c.lowerCase;
    config["routes"]["/dl/pkg.exe"] = route;
    // The route is registered without the query, while the listed URL carries "?x=1". The query
    // has to survive in the resulting URL but must not get into the file name.
    PeerFixture& server = ServeAndList(config, {"/dl/pkg.exe?x=1"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.info.fileName, c.name);
    EXPECT_EQ(outcome.info.length, 4321);
    EXPECT_EQ(outcome.info.urls, (std::vector<std::string>{BaseUrl(server) + "/dl/pkg.exe?x=1"}));
}

// Names each test after its label, so a failure shows the case and not just an index.
INSTANTIATE_TEST_SUITE_P(Cases, UrlInfoNames, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// The server writes the header name as "location:". A worker that compared it with regard to case
// would see a redirect without a target and go on to the built-in URL.
TEST_F(UrlInfoTest, LowerCaseLocationIsFollowed) {
    Json::Value config = FileServerConfig();
    config["routes"]["/a"] = RedirectRoute(302, "/b");
    config["routes"]["/a"]["lower_case"] = true;
    config["routes"]["/b"] = FileRoute(setup);
    PeerFixture& server = ServeAndList(config, {"/a"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.info.urls, (std::vector<std::string>{BaseUrl(server) + "/b"}));
}

namespace {

// The built-in URL's server: download.brisol.example is 127.0.0.81 in the
// test namespace.
Json::Value DefaultServerConfig(const std::string& file) {
    Json::Value config = FileServerConfig("127.0.0.81", settings::kDownloadPort);
    config["routes"][settings::kDownloadPath] = FileRoute(file);
    return config;
}

}  // namespace

// A redirect with no target and no length gives the walk nothing, but it is not an error: no event
// is sent, and the built-in URL is queried instead. The file name then comes from that URL's last
// segment, "install.exe".
TEST_F(UrlInfoTest, RedirectWithoutLocationOrLengthFallsBackToTheDefaultUrl) {
    Json::Value config = FileServerConfig();
    config["routes"]["/a"] = RedirectRoute(302, "");
    PeerFixture fallback("file_server.py", DefaultServerConfig(setup));
    ASSERT_TRUE(fallback.ready());
    PeerFixture& server = ServeAndList(config, {"/a"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.fallbackUrl, DefaultDownloadUrl());
    EXPECT_EQ(outcome.info.urls, (std::vector<std::string>{DefaultDownloadUrl()}));
    EXPECT_EQ(outcome.info.length, 4321);
    EXPECT_EQ(outcome.info.fileName, std::wstring(kProgramStem) + L"_install.exe");
    EXPECT_EQ(PathsAsked(fallback, 1), (std::vector<std::string>{std::string("HEAD ") + settings::kDownloadPath}));
    EXPECT_TRUE(ErrorStatuses().empty());
}

// The package server accepts the request but never answers, so the record stays pending. After 10
// s the worker stops waiting and queries the built-in URL.
TEST_F(UrlInfoTest, PendingPackageForTenSecondsQueriesTheDefaultUrl) {
    PeerFixture fallback("file_server.py", DefaultServerConfig(setup));
    ASSERT_TRUE(fallback.ready());
    Json::Value silent = PackageServerConfig(Package({}), "silent");
    // Longer than the query's 30 s limit, so the server can't go away and end the pending state
    // early.
    silent["lifetime"] = 40;
    PeerFixture packages("package_server.py", silent);
    ASSERT_TRUE(packages.ready());

    const ULONGLONG start = GetTickCount64();
    const Outcome outcome = RunQuery(30000);
    ASSERT_TRUE(outcome.finished);
    // The lower bound proves that the worker really waited for the package record and did not turn
    // to the built-in URL at once.
    EXPECT_GE(GetTickCount64() - start, 10000u);
    EXPECT_EQ(outcome.fallbackUrl, DefaultDownloadUrl());
    EXPECT_EQ(outcome.info.urls, (std::vector<std::string>{DefaultDownloadUrl()}));
    EXPECT_TRUE(ErrorStatuses().empty());  // the probe host answered
}

// A 404 is treated differently from an answer that merely lacks a result: it sends an event and
// ends the walk. The good second URL is not tried, nor is the built-in one, although its server is
// running. The receiver is still called once, with empty information.
TEST_F(UrlInfoTest, NotFoundStopsTheWalkWithoutTheDefaultUrl) {
    Json::Value config = FileServerConfig();
    config["routes"]["/good.exe"] = FileRoute(setup);
    PeerFixture fallback("file_server.py", DefaultServerConfig(setup));
    ASSERT_TRUE(fallback.ready());
    PeerFixture& server = ServeAndList(config, {"/missing.exe", "/good.exe"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.info.urls.empty());
    EXPECT_EQ(outcome.info.length, 0);
    EXPECT_TRUE(outcome.fallbackUrl.empty());
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"获取头信息失败"}));
    EXPECT_EQ(PathsAsked(server, 1), (std::vector<std::string>{"HEAD /missing.exe"}));
    // A count and a wait of 0 look at the requests as they stand. The worker has finished by now,
    // so none can follow.
    EXPECT_TRUE(Requests(fallback, 0, 0).empty());
    const RecordedEvent event = Events("vSoftDownloadError").at(0);
    EXPECT_EQ(event.strings.at("error_type"), "获取下载信息线程出错");
}

// Both URLs are unusable, the first for too few pieces and the second for two colons. Had the walk
// gone on, there would be two events; the single one shows that it stopped at the first.
TEST_F(UrlInfoTest, UrlsThatDoNotParseReportInitFailure) {
    PeerFixture packages("package_server.py", PackageServerConfig(Package({"http://h/", "http://h:1:2/a"})));
    ASSERT_TRUE(packages.ready());
    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.info.urls.empty());
    // The first URL's failure ends the walk.
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"初始化失败"}));
}

// The page redirects to itself, so only the limit ends the chain: one request and ten redirects
// make 11.
TEST_F(UrlInfoTest, RedirectLoopEndsAfterTenRedirects) {
    Json::Value config = FileServerConfig();
    config["routes"]["/loop"] = RedirectRoute(302, "/loop");
    PeerFixture& server = ServeAndList(config, {"/loop"});
    ASSERT_TRUE(server.ready() && packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.info.urls.empty());
    EXPECT_EQ(Requests(server, 11).size(), 11u);  // the first request and ten redirects
    // The count is taken again after a pause, so that a late twelfth request would be noticed.
    Sleep(300);
    EXPECT_EQ(Requests(server, 11).size(), 11u);
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"获取头信息失败"}));
}

TEST_F(UrlInfoTest, TenAttemptsWithoutHeader) {
    Json::Value closing;
    closing["address"] = "127.0.0.1";
    closing["port"] = 0;
    // The one scripted connection is used again for later ones, so each attempt meets the same
    // closed connection.
    closing["repeat_last"] = true;
    Json::Value connection;
    // Adds an empty step, which the next line turns into an object that closes the connection
    // without sending an answer.
    connection["steps"].append(Json::Value());
    connection["steps"][0]["close"] = "fin";
    closing["connections"].append(connection);
    PeerFixture server("http_fixture.py", closing);
    ASSERT_TRUE(server.ready());
    PeerFixture packages("package_server.py", PackageServerConfig(Package({BaseUrl(server) + "/x.exe"})));
    ASSERT_TRUE(packages.ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.info.urls.empty());
    // Connections are numbered from 0, so conn-9 is the tenth attempt and a conn-10 would be an
    // eleventh.
    EXPECT_TRUE(server.Has("conn-9.bin"));
    EXPECT_FALSE(server.Has("conn-10.bin"));
    // Two events, in this order: the retry limit is reported first, then the missing header
    // information that follows from it.
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"重试次数过多", "获取头信息失败"}));
}

// While the package is pending, the built-in URL is used only if a probe host answers. Here none
// does, so the query ends with the network error and an empty fallback URL, yet the receiver still
// gets its one call.
TEST_F(UrlInfoTest, NoProbeHostAnswersWhilePending) {
    // No package server at all: the record stays pending and neither probe
    // host (package.brisol.example, then the fixed address) answers.
    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.info.urls.empty());
    EXPECT_TRUE(outcome.fallbackUrl.empty());
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"网络失败"}));
}

TEST_F(UrlInfoTest, StopDuringAHeadRequestEndsAtOnce) {
    PeerFixture server("http_fixture.py", testing_support::HttpNotReading([] {
                           Json::Value step;
                           step["sleep"] = 10;
                           return step;
                       }()));
    ASSERT_TRUE(server.ready());
    PeerFixture packages("package_server.py", PackageServerConfig(Package({BaseUrl(server) + "/x.exe"})));
    ASSERT_TRUE(packages.ready());

    InfoCatcher catcher;
    auto worker = std::make_unique<QueryUrlInfoThread>(catcher, EngineLogger());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return server.Has("conn-0.bin"); }, 10000));
    Sleep(200);  // the request is sent and the worker waits for the answer
    const ULONGLONG elapsed = testing_support::Elapsed([&] { worker.reset(); });
    EXPECT_LT(elapsed, 2000u);  // well inside the HEAD's 3 s receive time-out
    EXPECT_EQ(catcher.calls(), 0);  // a stopped worker hands over nothing
    EXPECT_TRUE(ErrorStatuses().empty());
}

// A failed package, unlike a pending one, sends its own event and leads to the built-in URL. That
// URL gives neither a target nor a length, and it is not queried a second time.
TEST_F(UrlInfoTest, DefaultUrlWithoutAResultAfterAFailedPackage) {
    Json::Value config = FileServerConfig("127.0.0.81", settings::kDownloadPort);
    config["routes"][settings::kDownloadPath] = RedirectRoute(302, "");  // no Location, no length
    PeerFixture fallback("file_server.py", config);
    ASSERT_TRUE(fallback.ready());
    PeerFixture failing("package_server.py", PackageServerConfig(Package({}), "no-info"));
    ASSERT_TRUE(failing.ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    // Set although the query brought nothing: this value says that the built-in URL was tried, not
    // that it worked.
    EXPECT_EQ(outcome.fallbackUrl, DefaultDownloadUrl());
    EXPECT_TRUE(outcome.info.urls.empty());
    EXPECT_TRUE(outcome.info.fileName.empty());
    EXPECT_EQ(ErrorStatuses(), (std::vector<std::string>{"获取包信息失败"}));
    EXPECT_EQ(PathsAsked(fallback, 1), (std::vector<std::string>{std::string("HEAD ") + settings::kDownloadPath}));
}

// The HEAD answer is not authenticated: with the package's sealed size, a
// URL announcing another length is no answer (the download would make a
// file of that length), and the next URL of the package is asked.
TEST_F(UrlInfoTest, OnlyAUrlAnnouncingThePackagesSizeIsTaken) {
    Json::Value config = FileServerConfig();
    config["routes"]["/longer"] = FileRoute(files.Add("longer.bin", TestBytes(4322)));
    config["routes"]["/shorter"] = FileRoute(files.Add("shorter.bin", TestBytes(12)));
    config["routes"]["/exact"] = FileRoute(setup);
    server_ = std::make_unique<PeerFixture>("file_server.py", config);
    ASSERT_TRUE(server_->ready());
    const std::string base = BaseUrl(*server_);
    packages = std::make_unique<PeerFixture>(
        "package_server.py",
        PackageServerConfig(Package({base + "/longer", base + "/shorter", base + "/exact"}, "", "3.1.4.2", 4321)));
    ASSERT_TRUE(packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.info.length, 4321);
    EXPECT_EQ(outcome.info.urls, (std::vector<std::string>{base + "/exact"}));
    EXPECT_TRUE(outcome.fallbackUrl.empty());
}

TEST_F(UrlInfoTest, NoUrlAnnouncingThePackagesSizeGivesNoLength) {
    Json::Value config = FileServerConfig();
    config["routes"]["/setup.exe"] = FileRoute(setup);
    server_ = std::make_unique<PeerFixture>("file_server.py", config);
    ASSERT_TRUE(server_->ready());
    packages = std::make_unique<PeerFixture>(
        "package_server.py", PackageServerConfig(Package({BaseUrl(*server_) + "/setup.exe"}, "", "3.1.4.2", 1048576)));
    ASSERT_TRUE(packages->ready());

    const Outcome outcome = RunQuery();
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_LE(outcome.info.length, 0) << "the announced 4321 bytes were taken";
    EXPECT_TRUE(outcome.info.urls.empty());
    EXPECT_EQ(PathsAsked(*server_, 1), (std::vector<std::string>{"HEAD /setup.exe"}));
}
