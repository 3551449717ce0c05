#include "support/recording_logger.h"

#include <mutex>

#include "telemetry/logger_server.h"

namespace testing_support {

namespace {

class RecordingLogger final : public ILoggerServer {
public:
    bool WriteActionRecord(const std::string&, const std::string&, const std::string&) noexcept override {
        return true;
    }
    bool WriteStatusRecord(int, const std::string&, const std::string&, const std::string&,
                           const std::string&, std::vector<std::string>) noexcept override {
        return true;
    }
    bool SendEvent(const std::string& eventName) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedEvent event = pending_;
        event.name = eventName;
        events_.push_back(event);
        return true;
    }
    void ClearProperties() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = RecordedEvent();
    }
    void SetIntProperty(const std::string& key, int32_t value) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.ints.emplace(key, value);  // the first value stays, as in the real logger
    }
    void SetBoolProperty(const std::string& key, bool value) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.ints.emplace(key, value ? 1 : 0);
    }
    void SetStringProperty(const std::string& key, const std::string& value) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.strings.emplace(key, value);
    }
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

    std::vector<RecordedEvent> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    RecordedEvent pending_;
    std::vector<RecordedEvent> events_;
};

RecordingLogger& Logger() {
    static RecordingLogger logger;
    return logger;
}

}  // namespace

std::vector<RecordedEvent> RecordedEvents() { return Logger().events(); }

}  // namespace testing_support

ILoggerServer* GetLoggerServer() { return &testing_support::Logger(); }
