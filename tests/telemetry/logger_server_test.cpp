// The logger server over real copies of Zel.dll: loading from an archive,
// the variants that lack an export, and what events and records look like
// when they reach a loopback collector or wait in the outbox.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "download/download_reports.h"
#include "pages/page_reports.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "telemetry/c_logger_server.h"
#include "telemetry/run_reports.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A logger over a fresh library folder unpacked from archive.
class LoggerFixture : public ::testing::Test {
protected:
    void Load(const std::wstring& archive) {
        folder_ = NewLibraryFolder();
        logger_ = std::make_unique<CLoggerServer>(archive, folder_);
    }

    // Sends what the library delivers to a collector of this test.
    void Collect() {
        collector_ = std::make_unique<Collector>();
        PointAtCollector();
    }

    // InitializeSdk (also run by Enable) hands the library the built-in host.
    void PointAtCollector() {
        auto setHost = reinterpret_cast<zelSetHostInfo_t>(
            reinterpret_cast<void*>(GetProcAddress(logger_->sdkModule(), "zelSetHostInfo")));
        ASSERT_NE(setHost, nullptr);
        ASSERT_EQ(setHost("127.0.0.1", collector_->port()), 0);
    }

    std::vector<Json::Value> WaitForLines(size_t count) {
        EXPECT_TRUE(collector_->WaitForLines(count, 10000)) << "lines: " << collector_->Lines().size();
        return collector_->Lines();
    }

    std::wstring folder_;
    std::unique_ptr<CLoggerServer> logger_;
    std::unique_ptr<Collector> collector_;
};

using LoggerServer = LoggerFixture;

TEST_F(LoggerServer, LoadsTheRealLibraryWithItsThreeGroups) {
    Load(ZelArchive());
    EXPECT_TRUE(logger_->hasCore());
    EXPECT_TRUE(logger_->hasClient());
    EXPECT_TRUE(logger_->hasData());
    EXPECT_EQ(logger_->sdkLibraryPath(), folder_ + L"Zel.dll");
    EXPECT_TRUE(FileExists(folder_ + L"Zel.exe"));
    EXPECT_EQ(logger_->GetMid().size(), 32u);
    EXPECT_NE(logger_->GetMidEx(2), logger_->GetMid());
    EXPECT_EQ(logger_->CallReserved("a", "b", 1, 2, 3), 0);
    EXPECT_FALSE(logger_->OpenUrl(""));
    // Still the built-in (unreachable) host: the event waits in the outbox.
    logger_->ClearProperties();
    logger_->SetStringProperty("windows_name", "begin");
    EXPECT_TRUE(logger_->SendEvent("vInstallPage"));
    const std::vector<Json::Value> events = Records(WaitForOutboxLines(folder_, 1), "event", "vInstallPage");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Property(events[0], "windows_name").asString(), "begin");
    EXPECT_EQ(events[0]["app_id"].asString(), "84296733");
    EXPECT_EQ(events[0]["app"].asString(), "win_installer");
}

struct VariantCase {
    const wchar_t* variant;
    bool client;          // records and events work
    bool buildHttpData;   // the package request can be built
};

void PrintTo(const VariantCase& c, std::ostream* out) {
    *out << std::string(c.variant, c.variant + wcslen(c.variant));
}

class LoggerVariants : public LoggerFixture, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(LoggerVariants, BehaveAsTheirMissingExportAllows) {
    const VariantCase& c = GetParam();
    Load(VariantArchive(c.variant));
    EXPECT_TRUE(logger_->hasCore());
    EXPECT_TRUE(logger_->hasData());
    EXPECT_EQ(logger_->hasClient(), c.client);
    logger_->ClearProperties();
    EXPECT_EQ(logger_->SendEvent("vSoftInstall"), c.client);
    EXPECT_EQ(logger_->WriteActionRecord("1001", "2001", ""), c.client);
    EXPECT_EQ(logger_->WriteStartRecord(1, "", "", ""), c.client);
    EXPECT_EQ(logger_->WriteStatusRecord(4, "0001", "0001", "", "", {}), c.client);
    EXPECT_EQ(WaitForOutboxLines(folder_, c.client ? 4 : 0, c.client ? 5000 : 300).size(), c.client ? 4u : 0u);
    EXPECT_EQ(!logger_->BuildHttpData("/installer/package/index", "{}").empty(), c.buildHttpData);
    EXPECT_EQ(logger_->GetMid().size(), 32u) << "the data group is there in every variant";
}

INSTANTIATE_TEST_SUITE_P(Zel, LoggerVariants,
                         ::testing::Values(VariantCase{L"no_crash_report", true, true},
                                           VariantCase{L"no_clt_free", false, true},
                                           VariantCase{L"no_build_http_data", true, false}),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                             const std::wstring name = info.param.variant;
                             return std::string(name.begin(), name.end());
                         });

// A Zel.dll already in the folder and in use (another running installer)
// cannot be replaced: it is loaded only when it is the very library the
// archive carries.
struct InUseCase {
    const wchar_t* name;
    std::wstring (*library)();
    bool loads;
};

void PrintTo(const InUseCase& c, std::ostream* out) {
    *out << std::string(c.name, c.name + wcslen(c.name));
}

class LibraryInUse : public LoggerFixture, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(LibraryInUse, IsLoadedOnlyWhenItIsTheArchivesOwn) {
    const InUseCase& c = GetParam();
    folder_ = NewLibraryFolder();
    ASSERT_TRUE(CopyInto(c.library(), folder_ + L"Zel.dll"));
    HANDLE inUse = CreateFileW((folder_ + L"Zel.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    logger_ = std::make_unique<CLoggerServer>(ZelArchive(), folder_);
    CloseHandle(inUse);
    EXPECT_EQ(logger_->hasCore(), c.loads);
    EXPECT_EQ(logger_->hasClient(), c.loads);
    EXPECT_EQ(logger_->hasData(), c.loads);
    EXPECT_EQ(logger_->sdkModule() != nullptr, c.loads);
    EXPECT_EQ(logger_->SendEvent("vSoftInstall"), c.loads);
    EXPECT_EQ(logger_->BuildHttpData("/installer/package/index", "{}").empty(), !c.loads);
    EXPECT_EQ(logger_->GetMid().empty(), !c.loads);
    logger_->Enable();
    EXPECT_EQ(logger_->SendEvent("vSoftInstall"), c.loads);
    EXPECT_TRUE(logger_->Disable());
    EXPECT_FALSE(logger_->SendEvent("vSoftInstall"));
}

INSTANTIATE_TEST_SUITE_P(
    Zel, LibraryInUse,
    ::testing::Values(InUseCase{L"the_same_library", [] { return ZelFolder() + L"Zel.dll"; }, true},
                      InUseCase{L"another_library",
                                [] { return VariantFolder(L"no_crash_report") + L"Zel.dll"; }, false}),
    [](const ::testing::TestParamInfo<InUseCase>& info) {
        const std::wstring name = info.param.name;
        return std::string(name.begin(), name.end());
    });

TEST_F(LoggerServer, ReplacesAForeignLibraryThatIsNotInUse) {
    folder_ = NewLibraryFolder();
    testing_support::WriteFileBytes(folder_ + L"Zel.dll", "MZ not the library");
    logger_ = std::make_unique<CLoggerServer>(ZelArchive(), folder_);
    EXPECT_TRUE(logger_->hasClient());
    EXPECT_EQ(testing_support::ReadFileBytes(folder_ + L"Zel.dll"),
              testing_support::ReadFileBytes(ZelFolder() + L"Zel.dll"));
}

TEST_F(LoggerServer, NeverWritesThroughAHardLinkUnderATemporaryName) {
    // The names a copy being unpacked once had: Zel.dll.<pid>.part.
    folder_ = NewLibraryFolder();
    testing_support::TempFolder elsewhere;
    const std::wstring victim = elsewhere / L"victim.bin";
    testing_support::WriteFileBytes(victim, "precious");
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    for (const wchar_t* entry : {L"Zel.dll", L"Zel.exe"}) {
        const std::wstring planted = folder_ + entry + L"." + pid + L".part";
        ASSERT_TRUE(CreateHardLinkW(planted.c_str(), victim.c_str(), nullptr)) << planted.c_str();
    }
    logger_ = std::make_unique<CLoggerServer>(ZelArchive(), folder_);
    EXPECT_TRUE(logger_->hasClient());
    EXPECT_EQ(testing_support::ReadFileBytes(victim), "precious");
}

TEST_F(LoggerServer, RefusesALibraryFolderReachedThroughALink) {
    testing_support::TempFolder elsewhere(L"Z:\\tmp\\");
    const std::wstring link = NewLibraryFolder() + L"linked";
    ASSERT_TRUE(testing_support::MakeUnixSymlink(elsewhere.path(), link));
    for (const std::wstring& folder : {link + L"\\", link + L"\\Zel\\"}) {
        CLoggerServer logger(ZelArchive(), folder);
        EXPECT_FALSE(logger.hasCore()) << folder.c_str();
    }
    EXPECT_FALSE(FileExists(elsewhere / L"Zel.dll"));
    EXPECT_FALSE(DirectoryExists(elsewhere / L"Zel"));
    EXPECT_TRUE(testing_support::RemoveUnixSymlink(link));
}

TEST_F(LoggerServer, EventsOfOneSecondDifferInTheirLastTwoDigits) {
    Load(ZelArchive());
    Collect();
    logger_->ClearProperties();
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(logger_->SendEvent("vSoftDownloadStart"));
    const std::vector<Json::Value> lines = WaitForLines(101);
    std::vector<int64_t> ids;
    for (const Json::Value& event : Records(lines, "event", "vSoftDownloadStart")) {
        ids.push_back(event["event_id"].asInt64());
    }
    ASSERT_EQ(ids.size(), 101u);
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i] % 100, (ids[i - 1] + 1) % 100) << i;
        EXPECT_LE(ids[i], 999999999);
    }
    EXPECT_EQ(ids[100] % 100, ids[0] % 100) << "the 101st repeats the 1st";
    const int64_t now = static_cast<int64_t>(time(nullptr)) % 10000000;
    EXPECT_LE(now - ids[100] / 100, 5) << "seconds of the send";
}

TEST_F(LoggerServer, PropertiesAreSentInKeyOrderAndTheFirstValueWins) {
    Load(ZelArchive());
    Collect();
    logger_->ClearProperties();
    logger_->SetStringProperty("soft_package_name", "setup_U1234");
    logger_->SetIntProperty("download_time", 12);
    logger_->SetIntProperty("download_time", 99);
    logger_->SetBoolProperty("is_first_install", true);
    logger_->SetBoolProperty("is_first_install", false);
    logger_->SetStringProperty("install_type", WideToUtf8(L"安装器"));
    logger_->SetStringProperty("install_type", "other");
    logger_->SetIntProperty("a_int", -5);
    ASSERT_TRUE(logger_->SendEvent("vSoftInstall"));
    ASSERT_TRUE(logger_->SendEvent("vSoftInstall")) << "twice without clearing";
    logger_->ClearProperties();
    ASSERT_TRUE(logger_->SendEvent("vSoftInstall"));

    const std::vector<Json::Value> events = Records(WaitForLines(3), "event", "vSoftInstall");
    ASSERT_EQ(events.size(), 3u);
    const std::vector<std::string> order = {"a_int", "download_time", "is_first_install", "install_type",
                                            "soft_package_name"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(PropertyKeys(events[i]), order);
        EXPECT_EQ(Property(events[i], "download_time").asInt(), 12);
        EXPECT_EQ(Property(events[i], "a_int").asInt(), -5);
        EXPECT_TRUE(Property(events[i], "is_first_install").asBool());
        EXPECT_EQ(Property(events[i], "install_type").asString(), WideToUtf8(L"安装器"));
    }
    EXPECT_TRUE(PropertyKeys(events[2]).empty());
}

TEST_F(LoggerServer, DisableStopsRecordsUntilEnable) {
    Load(ZelArchive());
    Collect();
    logger_->ClearProperties();
    ASSERT_TRUE(logger_->SendEvent("vJoinPlan"));
    EXPECT_TRUE(logger_->Disable());
    EXPECT_FALSE(logger_->SendEvent("pConfirmInstall"));
    EXPECT_FALSE(logger_->WriteActionRecord("1", "2", "3"));
    EXPECT_TRUE(logger_->Disable()) << "twice is harmless";
    EXPECT_FALSE(logger_->BuildHttpData("/installer/package/index", "{}").empty())
        << "the package exchange does not depend on the handle";
    logger_->Enable();
    PointAtCollector();
    ASSERT_TRUE(logger_->SendEvent("vSoftQuit"));
    const std::vector<Json::Value> lines = WaitForLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"].asString(), "vJoinPlan");
    EXPECT_EQ(lines[1]["event"].asString(), "vSoftQuit");
    Sleep(300);
    EXPECT_EQ(collector_->Lines().size(), 2u) << "nothing from while it was disabled";
}

TEST_F(LoggerServer, NoMachineIdWhileTheUserIsOutOfTheProgramme) {
    Load(ZelArchive());
    const std::string mid = logger_->GetMid();
    const std::string midEx = logger_->GetMidEx(1);
    ASSERT_EQ(mid.size(), 32u);
    ASSERT_EQ(midEx.size(), 32u);
    EXPECT_TRUE(logger_->Disable());
    EXPECT_EQ(logger_->GetMid(), "");
    EXPECT_EQ(logger_->GetMidEx(1), "");
    logger_->Enable();
    EXPECT_EQ(logger_->GetMid(), mid) << "back in the programme";
    EXPECT_EQ(logger_->GetMidEx(1), midEx);
}

TEST_F(LoggerServer, RecordsCarryTheirTagsAndOnlyExistingFiles) {
    Load(ZelArchive());
    Collect();
    const std::wstring existing = folder_ + L"present.dmp";
    testing_support::WriteFileBytes(existing, "MDMP");
    ASSERT_TRUE(logger_->WriteStatusRecord(1, "0001", "0001", "", "x",
                                           {WideToAnsi(existing), WideToAnsi(folder_ + L"missing.dmp"), ""}));
    ASSERT_TRUE(logger_->WriteActionRecord("3001", "4002", ""));
    ASSERT_TRUE(logger_->WriteStartRecord(7, "a", "", "c"));
    const std::vector<Json::Value> lines = WaitForLines(3);

    const std::vector<Json::Value> status = Records(lines, "status");
    ASSERT_EQ(status.size(), 1u);
    int value = 0;
    EXPECT_TRUE(FieldInt(status[0], 50, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(FieldTexts(status[0], 51), std::vector<std::string>{"0001"});
    EXPECT_EQ(FieldTexts(status[0], 52), std::vector<std::string>{"0001"});
    EXPECT_TRUE(FieldTexts(status[0], 53).empty()) << "empty texts are not written";
    EXPECT_EQ(FieldTexts(status[0], 54), std::vector<std::string>{"x"});
    EXPECT_EQ(FieldTexts(status[0], 55), std::vector<std::string>{"present.dmp"}) << "no folder, no account name";

    const std::vector<Json::Value> action = Records(lines, "action");
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0]["kind"].asInt(), 2);
    EXPECT_EQ(FieldTexts(action[0], 10), std::vector<std::string>{"3001"});
    EXPECT_EQ(FieldTexts(action[0], 11), std::vector<std::string>{"4002"});
    EXPECT_EQ(action[0]["fields"].size(), 2u);

    const std::vector<Json::Value> start = Records(lines, "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["kind"].asInt(), 1);
    EXPECT_TRUE(FieldInt(start[0], 1, &value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(FieldTexts(start[0], 2), std::vector<std::string>{"a"});
    EXPECT_TRUE(FieldTexts(start[0], 3).empty());
    EXPECT_EQ(FieldTexts(start[0], 4), std::vector<std::string>{"c"});
}

TEST_F(LoggerServer, StartAndQuitReportsOfTheInstaller) {
    Load(ZelArchive());
    Collect();
    StartReport report;
    report.isFirstInstall = false;
    report.softPackageName = "setup_U1234";
    report.downloadTime = 37;
    report.parentAppName = "explorer.exe";
    ReportStart(logger_.get(), report);
    ReportQuit(logger_.get());
    const std::vector<Json::Value> lines = WaitForLines(5);
    ASSERT_EQ(lines.size(), 5u);

    EXPECT_EQ(lines[0]["event"].asString(), "vSoftInstall");
    EXPECT_EQ(PropertyKeys(lines[0]), (std::vector<std::string>{"download_time", "is_first_install",
                                                                "install_type", "parent_app_name",
                                                                "soft_package_name"}));
    EXPECT_EQ(Property(lines[0], "download_time").asInt(), 37);
    EXPECT_FALSE(Property(lines[0], "is_first_install").asBool());
    EXPECT_EQ(Property(lines[0], "install_type").asString(), WideToUtf8(L"安装器"));
    EXPECT_EQ(Property(lines[0], "parent_app_name").asString(), "explorer.exe");
    EXPECT_EQ(Property(lines[0], "soft_package_name").asString(), "setup_U1234");

    EXPECT_EQ(lines[1]["record"].asString(), "start");
    int value = 0;
    EXPECT_TRUE(FieldInt(lines[1], 1, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(lines[1]["fields"].size(), 1u);

    EXPECT_EQ(lines[2]["record"].asString(), "status");
    EXPECT_TRUE(FieldInt(lines[2], 50, &value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(FieldTexts(lines[2], 52), std::vector<std::string>{"0001"});
    EXPECT_EQ(FieldTexts(lines[2], 53), std::vector<std::string>{"setup_U1234"});

    EXPECT_EQ(lines[3]["record"].asString(), "status");
    EXPECT_EQ(FieldTexts(lines[3], 52), std::vector<std::string>{"0002"});
    EXPECT_EQ(lines[4]["event"].asString(), "vSoftQuit");
    EXPECT_EQ(Property(lines[4], "event_name").asString(), WideToUtf8(L"软件退出"));
    EXPECT_EQ(PropertyKeys(lines[4]).size(), 1u);
}

// Two subsystems reporting from two threads at once: every event the
// collector receives carries its own properties, none of the other's.
TEST_F(LoggerServer, EventsSentFromTwoThreadsReachTheCollectorWithTheirOwnPropertiesOnly) {
    Load(ZelArchive());
    Collect();
    constexpr int kRounds = 500;
    std::thread pages([&] {
        for (int i = 0; i < kRounds; ++i) ReportPageView(logger_.get(), true, L"自定义安装");
    });
    std::thread download([&] {
        for (int i = 0; i < kRounds; ++i) ReportDownloadError(logger_.get(), kDownloadThreadError, "网络失败");
    });
    pages.join();
    download.join();
    EXPECT_TRUE(collector_->WaitForLines(2 * kRounds, 60000)) << "lines: " << collector_->Lines().size();
    const std::vector<Json::Value> lines = collector_->Lines();
    ASSERT_EQ(lines.size(), 2u * kRounds);

    int pageViews = 0;
    int mixed = 0;
    for (const Json::Value& line : lines) {
        const std::vector<std::string> keys = PropertyKeys(line);
        if (line["event"].asString() == "vInstallPage") {
            ++pageViews;
            if (keys != std::vector<std::string>{"is_reinstall", "windows_name"} ||
                !Property(line, "is_reinstall").asBool() ||
                Property(line, "windows_name").asString() != WideToUtf8(L"自定义安装")) {
                ++mixed;
            }
        } else {
            EXPECT_EQ(line["event"].asString(), "vSoftDownloadError");
            if (keys != std::vector<std::string>{"error_status", "error_type"} ||
                Property(line, "error_status").asString() != "网络失败" ||
                Property(line, "error_type").asString() != kDownloadThreadError) {
                ++mixed;
            }
        }
    }
    EXPECT_EQ(pageViews, kRounds);
    EXPECT_EQ(mixed, 0) << "of " << lines.size() << " events";
}

// The process's logger loads the library on a thread of its own: what the
// start reports meanwhile waits in call order, each event with the
// properties it was sent with, and follows the library's first lines.
TEST_F(LoggerServer, RecordsTakenWhileTheLibraryLoadsAreWrittenInCallOrder) {
    folder_ = NewLibraryFolder();
    logger_ = std::make_unique<CLoggerServer>(ZelArchive(), folder_, CLoggerServer::Load::kOnItsOwnThread);
    StartReport report;
    report.softPackageName = "setup_U1234";
    report.parentAppName = "explorer.exe";
    ReportStart(logger_.get(), report);
    logger_->ClearProperties();
    logger_->SetStringProperty("windows_name", "begin");
    EXPECT_TRUE(logger_->SendEvent("vInstallPage"));
    // Set after the send: not the queued event's.
    logger_->ClearProperties();
    logger_->SetStringProperty("windows_name", "custom");
    logger_->WaitForLoad();
    ASSERT_TRUE(logger_->hasClient());
    ReportQuit(logger_.get());

    const std::vector<Json::Value> lines = WaitForOutboxLines(folder_, 6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["event"].asString(), "vSoftInstall");
    EXPECT_EQ(Property(lines[0], "soft_package_name").asString(), "setup_U1234");
    EXPECT_EQ(Property(lines[0], "parent_app_name").asString(), "explorer.exe");
    EXPECT_EQ(lines[1]["record"].asString(), "start");
    EXPECT_EQ(lines[2]["record"].asString(), "status");
    EXPECT_EQ(FieldTexts(lines[2], 53), std::vector<std::string>{"setup_U1234"});
    EXPECT_EQ(lines[3]["event"].asString(), "vInstallPage");
    EXPECT_EQ(PropertyKeys(lines[3]), std::vector<std::string>{"windows_name"});
    EXPECT_EQ(Property(lines[3], "windows_name").asString(), "begin");
    EXPECT_EQ(lines[4]["record"].asString(), "status");
    EXPECT_EQ(FieldTexts(lines[4], 52), std::vector<std::string>{"0002"});
    EXPECT_EQ(lines[5]["event"].asString(), "vSoftQuit");
}

// A library that does not load on its thread: what was queued is dropped
// and, once the load has ended, every operation reports failure as it does
// without a library.
TEST_F(LoggerServer, ALibraryThatDoesNotLoadOnItsThreadLeavesEveryOperationFailing) {
    folder_ = NewLibraryFolder();
    logger_ = std::make_unique<CLoggerServer>(folder_ + L"missing.zip", folder_, CLoggerServer::Load::kOnItsOwnThread);
    ReportStart(logger_.get(), StartReport());
    logger_->WaitForLoad();
    EXPECT_FALSE(logger_->hasCore());
    EXPECT_FALSE(logger_->hasClient());
    EXPECT_FALSE(logger_->SendEvent("vSoftInstall"));
    EXPECT_FALSE(logger_->WriteStartRecord(1, "", "", ""));
    EXPECT_TRUE(logger_->BuildHttpData("/installer/package/index", "{}").empty());
    EXPECT_TRUE(logger_->GetMid().empty());
    EXPECT_FALSE(logger_->OpenUrl("http://www.brisol.example/"));
    logger_->Enable();
    EXPECT_TRUE(logger_->Disable());
    EXPECT_FALSE(FileExists(folder_ + L"Zel.dll"));
    EXPECT_TRUE(OutboxLines(folder_).empty());
}

TEST_F(LoggerServer, PackageRequestIsBuiltWithTheUrlVersion) {
    Load(ZelArchive());
    const std::string request = logger_->BuildHttpData("/installer/package/index", "{ \"app_id\" : \"1\" }");
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /v1.1/installer/package/index HTTP/1.0");
    EXPECT_TRUE(logger_->DecryptData("").empty());
    EXPECT_TRUE(logger_->DecryptData("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=").empty());
}

// The crash child loads the logger, points it at our collector and
// crashes; the library's crash report reaches us.
class CrashFixture : public LoggerFixture {
protected:
    // The child's exit code.
    DWORD RunCrashChild(const std::wstring& archive, const wchar_t* mode = L"") {
        folder_ = NewLibraryFolder();
        collector_ = std::make_unique<Collector>();
        const std::wstring command =
            testing_support::Quoted(testing_support::BinDir() + L"logger_crash_child.exe") + L" " +
            testing_support::Quoted(archive) + L" " + testing_support::Quoted(folder_.substr(0, folder_.size() - 1)) +
            L" " + std::to_wstring(collector_->port()) + L" " + mode;
        return RunProgram(command, 60000);
    }
};

using LoggerCrash = CrashFixture;

TEST_F(LoggerCrash, WithoutTheCrashExportNothingIsReported) {
    EXPECT_EQ(RunCrashChild(VariantArchive(L"no_crash_report")), 0xC0000005u);
    // The child is gone: whatever it would have sent has been sent.
    EXPECT_TRUE(collector_->Lines().empty());
    EXPECT_FALSE(FindFirstEntry(folder_, L"*.dmp"));
}

TEST_F(LoggerCrash, ACrashIsReportedWithItsDump) {
    EXPECT_EQ(RunCrashChild(ZelArchive()), 0xC0000005u) << "an access violation ends the child";
    const std::vector<Json::Value> lines = WaitForLines(4);
    ASSERT_GE(lines.size(), 4u);

    const std::vector<Json::Value> status = Records(lines, "status");
    ASSERT_EQ(status.size(), 2u);
    int value = 0;
    EXPECT_TRUE(FieldInt(status[0], 50, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(FieldTexts(status[0], 52), std::vector<std::string>{"0001"});
    const std::vector<std::string> dumps = FieldTexts(status[0], 55);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].find_first_of("\\/:"), std::string::npos) << "the name only: " << dumps[0];
    EXPECT_EQ(dumps[0].substr(0, 6), "crash_");
    const std::wstring dump = folder_ + AnsiToWide(dumps[0]);
    EXPECT_EQ(testing_support::ReadFileBytes(dump).substr(0, 4), "MDMP") << "the dump is in the library's folder";
    EXPECT_TRUE(FieldInt(status[1], 50, &value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(FieldTexts(status[1], 52), std::vector<std::string>{"0002"});

    ASSERT_EQ(Records(lines, "event", "vSoftDump").size(), 1u);
    EXPECT_TRUE(PropertyKeys(Records(lines, "event", "vSoftDump")[0]).empty());
    const std::vector<Json::Value> quit = Records(lines, "event", "vSoftQuit");
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(Property(quit[0], "event_name").asString(), WideToUtf8(L"软件崩溃"));
}

TEST_F(LoggerCrash, ACrashWhileAnotherThreadHoldsTheLocksStillEndsTheProcess) {
    const ULONGLONG start = GetTickCount64();
    const DWORD code = RunCrashChild(ZelArchive(), L"held");
    const ULONGLONG ms = GetTickCount64() - start;
    EXPECT_EQ(code, 0xC0000005u) << "the crash report gave up its waits; 0xFFFFFFFD: it hung for a minute";
    EXPECT_TRUE(FindFirstEntry(folder_, L"*.dmp")) << "the dump needs no lock";
    std::printf("crash with the locks held elsewhere: %llu ms\n", ms);
}

}  // namespace
