// Sending a composed event: the calls the logger sees, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry/telemetry_event.h"
#include "tests/support/recording_logger.h"

namespace {

// Writes down every property call and send as a line.
class CallLog final : public testing_support::QuietLogger {
public:
    // The send is logged before the result is handed back, so a send that reports failure still
    // shows up in calls.
    bool SendEvent(const std::string& eventName) noexcept override {
        calls.push_back("send " + eventName);
        return sendResult;
    }
    void ClearProperties() noexcept override { calls.push_back("clear"); }
    void SetIntProperty(const std::string& key, int32_t value) noexcept override {
        calls.push_back("int " + key + "=" + std::to_string(value));
    }
    void SetBoolProperty(const std::string& key, bool value) noexcept override {
        calls.push_back("bool " + key + "=" + (value ? "1" : "0"));
    }
    void SetStringProperty(const std::string& key, const std::string& value) noexcept override {
        calls.push_back("string " + key + "=" + value);
    }

    // One entry per call, in the order the calls arrive, which lets a test compare the whole
    // sequence at once.
    std::vector<std::string> calls;
    bool sendResult = true;
};

TEST(TelemetryEvent, IsSentAsClearItsPropertiesAndSendWithTheFirstValueOfAKey) {
    CallLog logger;
    TelemetryEvent event("vSoftInstall");
    // The package name is added first yet expected last among the properties: ints go out before
    // bools, bools before strings, and install_type comes before soft_package_name. The second
    // value for a key, such as 99 after 12, is dropped without an error.
    event.String("soft_package_name", "setup_U1234")
        .Int("download_time", 12)
        .Int("download_time", 99)
        .Bool("is_first_install", true)
        .Bool("is_first_install", false)
        .String("install_type", "installer")
        .String("install_type", "other");
    EXPECT_TRUE(SendTelemetryEvent(&logger, event));
    EXPECT_EQ(logger.calls, (std::vector<std::string>{"clear", "int download_time=12", "bool is_first_install=1",
                                                      "string install_type=installer",
                                                      "string soft_package_name=setup_U1234",
                                                      "send vSoftInstall"}));

    // The value stays as it was: sending it again sends the same.
    logger.calls.clear();
    EXPECT_TRUE(SendTelemetryEvent(&logger, event));
    // One clear, four properties and one send make six, so the repeated keys add no calls the
    // second time either.
    EXPECT_EQ(logger.calls.size(), 6u);
    EXPECT_EQ(logger.calls.back(), "send vSoftInstall");
}

TEST(TelemetryEvent, AnEventWithoutPropertiesStillClearsTheOnesBefore) {
    CallLog logger;
    // The logger keeps properties between sends, so without the clear this event would carry those
    // of an earlier one.
    EXPECT_TRUE(SendTelemetryEvent(&logger, TelemetryEvent("vSoftDownloadStart")));
    EXPECT_EQ(logger.calls, (std::vector<std::string>{"clear", "send vSoftDownloadStart"}));
}

TEST(TelemetryEvent, TheResultIsTheSendsAndNoLoggerSendsNothing) {
    CallLog logger;
    logger.sendResult = false;
    // The send's false comes back unchanged, and a null logger gives false instead of a crash.
    EXPECT_FALSE(SendTelemetryEvent(&logger, TelemetryEvent("vJoinPlan").Bool("choose_join_plan", true)));
    EXPECT_FALSE(SendTelemetryEvent(nullptr, TelemetryEvent("vJoinPlan")));
}

}  // namespace
