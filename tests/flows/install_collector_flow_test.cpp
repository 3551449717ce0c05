// The telemetry of the install flows as the maker's side receives it: the
// collector fixture listens on the build's telemetry host, the real
// installer's SDK library delivers to it, and every event the flow sends
// must arrive there, in order, with its properties (the catalogue's keys,
// and the values the flow fixes).
#include <gtest/gtest.h>

#include "build_settings.h"
#include "demo_product_names.h"
#include "support/gui_driver.h"
#include "support/page_layout.h"
#include "pages/begin_view.h"
#include "pages/dialogs.h"
#include "pages/finished_view.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/install_flow_support.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"

using namespace testing_support;
using testing_support::PeerFixture;
using testing_support::Property;
using testing_support::PropertyKeys;
using testing_support::WaitUntil;

namespace {

// Runs the real installer by clicks against a local collector and compares what arrived there with
// a list built in the test. A test starts the run, clicks through the pages, waits for the process
// to exit, then passes the collector's records for that process id to ExpectArrived. The fixture
// owns the collector, which has to be listening before the installer starts. Start supplies the
// common beginning of the expected list, and each test appends the events of its own path.
std::string Utf8(const wchar_t* text) { return WideToUtf8(text); }

// An event as it must arrive: its name and its properties by key, a null
// value where the flow does not fix it (then only its kind is checked).
struct ExpectedEvent {
    // Compared for equality at its place in the sequence, so a missing, extra or swapped event
    // fails.
    std::string name;
    Json::Value properties;  // object
};

// Starts from an explicit object, so Props({}) means an event that must carry no properties at
// all. A key given twice keeps its last value.
Json::Value Props(std::initializer_list<std::pair<const char*, Json::Value>> items) {
    Json::Value object(Json::objectValue);
    for (const auto& item : items) object[item.first] = item.second;
    return object;
}

// The marker is itself an object, {"kind": "int"}, which is how ExpectArrived tells it from a
// literal value; a literal expected value therefore can't be an object.
Json::Value AnyInt() {
    Json::Value kind;
    kind["kind"] = "int";
    return kind;
}
Json::Value AnyString() {
    Json::Value kind;
    kind["kind"] = "string";
    return kind;
}

// Checks names first and properties second. A fatal failure here returns from this function only,
// and the calling test goes on.
void ExpectArrived(const std::vector<Json::Value>& records, const std::vector<ExpectedEvent>& expected) {
    std::vector<Json::Value> events;
    for (const Json::Value& record : records) {
        // Records without an "event" member are left out, so they may lie between events without
        // disturbing the order.
        if (record.isMember("event")) events.push_back(record);
    }
    std::vector<std::string> names, expectedNames;
    for (const Json::Value& event : events) names.push_back(event["event"].asString());
    for (const ExpectedEvent& event : expected) expectedNames.push_back(event.name);
    // Has to be fatal: the loop below indexes expected by the positions of events, which is valid
    // only when both lists have the same length.
    ASSERT_EQ(names, expectedNames);
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(expectedNames[i]);
        const Json::Value& want = expected[i].properties;
        std::vector<std::string> keys = PropertyKeys(events[i]);
        // Both key lists are sorted because the order of properties within an event doesn't
        // matter. Comparing the whole lists also catches a property that nobody expected.
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> wantKeys = want.getMemberNames();
        std::sort(wantKeys.begin(), wantKeys.end());
        EXPECT_EQ(keys, wantKeys);
        for (const std::string& key : wantKeys) {
            const Json::Value value = Property(events[i], key);
            if (want[key].isObject()) {
                EXPECT_TRUE(want[key]["kind"].asString() == "int" ? value.isInt() : value.isString()) << key;
            } else {
                // Type counts as well as content: an expected "2" is not met by the number 2.
                EXPECT_EQ(value, want[key]) << key;
            }
        }
    }
}

class InstallCollectorFlow : public InstallFlowTest {
protected:
    void SetUp() override {
        // The base set-up runs first; the outbox is removed and the collector started on top of
        // it, both before a test body can launch an installer.
        InstallFlowTest::SetUp();
        // Lines that earlier runs could not deliver would arrive first.
        DeleteFileW((GetCacheFolder() + L"Zel\\zel_outbox.jsonl").c_str());
        // The telemetry host is 127.0.0.83 in the test namespace
        // (tests/harness/hosts).
        Json::Value config;
        config["address"] = "127.0.0.83";
        config["port"] = settings::kTelemetryPort;
        config["lifetime"] = 120;
        collector = std::make_unique<PeerFixture>("collector.py", config);
        // A fatal failure in SetUp keeps the test body from running, so a collector that did not
        // start is reported here with its own error and not as missing events.
        ASSERT_TRUE(collector->ready()) << collector->Error();
    }

    // Fetches the collector's records anew at each poll and looks only at those of this run's
    // process id, so another process's events can't satisfy the wait. Gives false when the time
    // runs out.
    bool WaitForCollected(const InstallerRun& run, const std::string& name, DWORD timeoutMs = 30000) {
        return WaitUntil(
            [&] {
                const auto names = EventNames(CollectedRecords(*collector, run.pid()));
                return std::find(names.begin(), names.end(), name) != names.end();
            },
            timeoutMs);
    }

    // Sets what arrived beside what the run's own story holds, so a failure message shows whether
    // an event was never recorded or only not delivered.
    std::string CollectedText(const InstallerRun& run) const {
        std::string text = "collected:";
        for (const std::string& name : EventNames(CollectedRecords(*collector, run.pid()))) text += " " + name;
        return text + "; outbox: " + StoryText(run);
    }

    // The run's records once its last event, "vSoftQuit", arrived.
    std::vector<Json::Value> AllCollected(const InstallerRun& run) {
        // Not fatal: after a timeout the records so far are still returned, and the comparison
        // then names what is missing.
        EXPECT_TRUE(WaitForCollected(run, "vSoftQuit", 15000));
        return CollectedRecords(*collector, run.pid());
    }

    // What every run sends first: the start, the skin, the first page.
    static std::vector<ExpectedEvent> Start() {
        // Seven events, reaching past the begin page: the last three follow the click on install
        // and cover a successful download. A test that doesn't click install can't use this list.
        return {
            {"vSoftInstall", Props({{"is_first_install", true},
                                    {"soft_package_name", settings::kInstallerName},
                                    {"download_time", AnyInt()},
                                    {"parent_app_name", AnyString()},
                                    {"install_type", Utf8(L"安装器")}})},
            {"vResourceMgrStart", Props({})},
            {"vResourceStatus", Props({{"resource_status", AnyString()}})},
            {"vInstallPage", Props({{"is_reinstall", false}, {"windows_name", Utf8(L"立即安装")}})},
            {"pConfirmInstall", Props({{"confirm_entrance", Utf8(L"立即安装")}})},
            {"vSoftDownloadStart", Props({})},
            {"vSoftDownloadResult", Props({{"soft_download_status", Utf8(L"下载成功")}, {"download_time", AnyInt()}})},
        };
    }

    // Created in SetUp and released with the fixture object, so each test has a collector of its
    // own.
    std::unique_ptr<PeerFixture> collector;
};

TEST_F(InstallCollectorFlow, InstallNowSendsItsEventsInOrder) {
    InstallerRun run;
    HWND window = WaitForDrawnPage(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
    // The result event marks the end of the setup; clicking earlier would aim at the finished
    // page's button while another page may be showing.
    ASSERT_TRUE(WaitForCollected(run, "vSoftInstallResult", 30000)) << CollectedText(run);
    Sleep(300);
    Click(window, PageLayout::CentreOf(CFinishedView::ID_USE_NOW));
    DWORD code = 99;
    // The code starts at 99 so that a value never filled in can't pass for a successful 0.
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    // Started, so that the fixture's end closes it.
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(demo::kProductWindowClass, nullptr) != nullptr; }, 10000));

    std::vector<ExpectedEvent> expected = Start();
    // With the seven from Start this makes eleven events, ending in the "vSoftQuit" that
    // AllCollected waits for.
    expected.push_back({"vSoftInstallStart", Props({})});
    expected.push_back({"vSoftInstallResult", Props({{"is_first_install", true},
                                                      {"is_reinstall", false},
                                                      {"install_status", Utf8(L"安装成功")},
                                                      {"soft_package_name", settings::kInstallerName},
                                                      {"install_type", Utf8(L"安装器")}})});
    expected.push_back({"pImmediateUse", Props({})});
    expected.push_back({"vSoftQuit", Props({{"event_name", Utf8(L"软件退出")}})});
    ExpectArrived(AllCollected(run), expected);
}

// Two failed setup runs, then out through the begin page.
TEST_F(InstallCollectorFlow, AFailingSetupSendsItsEventsInOrder) {
    // Chosen before the installer starts, so the first download already brings the failing setup
    // program.
    Serve(L"demo_setup_fail2");
    InstallerRun run;
    HWND window = WaitForDrawnPage(run);
    ASSERT_NE(window, nullptr);
    Click(window, PageLayout::CentreOf(CBeginView::ID_INSTALL));
    // The retry makes the second attempt; when that fails too, the dialog is declined and the
    // begin page closed.
    ASSERT_TRUE(ClickDialogButton(L"ProgressChildCloseWnd", ErrorView::ID_RETRY_NOW)) << CollectedText(run);
    ASSERT_TRUE(LaterThenCloseOnTheBeginPage(window)) << CollectedText(run);
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);

    std::vector<ExpectedEvent> expected = Start();
    // Two start and error pairs but no second download pair: the retry runs the setup again
    // without fetching it. Seven, four and the two closing events make thirteen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        expected.push_back({"vSoftInstallStart", Props({})});
        // The status is expected as text, "2", not as a number.
        expected.push_back({"vSoftInstallError", Props({{"error_status", "2"}})});
    }
    expected.push_back({"pCancelInstall", Props({{"is_reinstall", false}, {"windows_name", Utf8(L"立即安装")}})});
    expected.push_back({"vSoftQuit", Props({{"event_name", Utf8(L"软件退出")}})});
    ExpectArrived(AllCollected(run), expected);
}

}  // namespace
