// Two threads sending different events with different properties at the
// same time: every event arrives with its own properties only, never with
// some of the other thread's (the runner's timer thread, the package worker
// and the UI thread all send through one logger).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_logger.h"
#include "platform/encoding.h"
#include "telemetry/run_reports.h"

using testing_support::RecordedEvent;
using testing_support::RecordingLogger;

namespace {

constexpr int kRounds = 5000;

struct Sender {
    std::function<void(ILoggerServer*)> send;
    RecordedEvent expected;  // what each event it sends carries
};

// Runs every sender kRounds times on a thread of its own, all starting
// together; the number of events that arrived with other properties than
// their sender's (0 when the sends do not mix).
int MixedEvents(const std::vector<Sender>& senders) {
    RecordingLogger logger;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (const Sender& sender : senders) {
        threads.emplace_back([&, sender] {
            ++ready;
            while (ready.load() < static_cast<int>(senders.size())) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) sender.send(&logger);
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::map<std::string, const RecordedEvent*> expected;
    for (const Sender& sender : senders) expected[sender.expected.name] = &sender.expected;
    const std::vector<RecordedEvent> events = logger.events();
    EXPECT_EQ(events.size(), senders.size() * kRounds);
    int mixed = 0;
    for (const RecordedEvent& event : events) {
        auto it = expected.find(event.name);
        if (it == expected.end()) {
            ADD_FAILURE() << "an event nobody sent: " << event.name;
            continue;
        }
        if (event.ints != it->second->ints || event.strings != it->second->strings) ++mixed;
    }
    return mixed;
}

TEST(EventRace, TheStartAndTheQuitReportFromTwoThreadsKeepTheirOwnProperties) {
    StartReport start;
    start.isFirstInstall = false;
    start.softPackageName = "setup_3.1.4.2.exe";
    start.downloadTime = 17;
    start.parentAppName = "parent.exe";

    RecordedEvent install;
    install.name = "vSoftInstall";
    install.ints = {{"download_time", 17}, {"is_first_install", 0}};
    install.strings = {{"install_type", WideToUtf8(L"安装器")},
                       {"parent_app_name", "parent.exe"},
                       {"soft_package_name", "setup_3.1.4.2.exe"}};
    RecordedEvent quit;
    quit.name = "vSoftQuit";
    quit.strings = {{"event_name", WideToUtf8(L"软件退出")}};

    const int mixed = MixedEvents({
        {[&](ILoggerServer* logger) { ReportStart(logger, start); }, install},
        {[](ILoggerServer* logger) { ReportQuit(logger); }, quit},
    });
    EXPECT_EQ(mixed, 0) << "of " << 2 * kRounds << " events";
}

}  // namespace
