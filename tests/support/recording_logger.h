// A logger server that records the events sent through it, with the real
// logger's property rules (one shared set of properties between
// ClearProperties and SendEvent, the first value of a key stays), so a test
// sees exactly which events the code sent with which properties.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/logger_server.h"

namespace testing_support {

struct RecordedEvent {
    std::string name;
    std::map<std::string, int> ints;  // bool properties as 0 or 1
    std::map<std::string, std::string> strings;
};

// A logger that takes every record and event and does nothing with them;
// the loggers of the tests override what they look at.
class QuietLogger : public ILoggerServer {
public:
    bool WriteActionRecord(const std::string&, const std::string&, const std::string&) noexcept override {
        return true;
    }
    bool WriteStatusRecord(int, const std::string&, const std::string&, const std::string&,
                           const std::string&, std::vector<std::string>) noexcept override {
        return true;
    }
    bool SendEvent(const std::string&) noexcept override { return true; }
    void ClearProperties() noexcept override {}
    void SetIntProperty(const std::string&, int32_t) noexcept override {}
    void SetBoolProperty(const std::string&, bool) noexcept override {}
    void SetStringProperty(const std::string&, const std::string&) noexcept override {}
    bool WriteStartRecord(int, const std::string&, const std::string&, const std::string&) noexcept override {
        return true;
    }
    std::string BuildHttpData(const std::string&, const std::string&) noexcept override { return {}; }
    std::string DecryptData(const std::string&) noexcept override { return {}; }
    std::string GetMid() noexcept override { return {}; }
    std::string GetMidEx(int) noexcept override { return {}; }
    void Enable() noexcept override {}
    bool Disable() noexcept override { return true; }
    bool OpenUrl(const std::string&) noexcept override { return false; }
    int CallReserved(const std::string&, const std::string&, int, int, int) noexcept override { return 0; }
};

class RecordingLogger final : public QuietLogger {
public:
    bool SendEvent(const std::string& eventName) noexcept override;
    void ClearProperties() noexcept override;
    void SetIntProperty(const std::string& key, int32_t value) noexcept override;
    void SetBoolProperty(const std::string& key, bool value) noexcept override;
    void SetStringProperty(const std::string& key, const std::string& value) noexcept override;

    std::vector<RecordedEvent> events();
    // Drops the events recorded so far.
    void Forget();

private:
    std::mutex mutex_;
    RecordedEvent pending_;
    std::vector<RecordedEvent> events_;
};

// The suite's recording logger (the network code's in every NetTest) and
// the events it has recorded.
RecordingLogger& SuiteLogger();
std::vector<RecordedEvent> RecordedEvents();

}  // namespace testing_support
