/*
 * Keeps reported events in memory, under one mutex, for tests to inspect. The setters fill a
 * pending set of properties, SendEvent stores a copy of it under the event's name, and
 * ClearProperties starts an empty set.
 */
#include "support/recording_logger.h"

#include <mutex>

#include "telemetry/logger_server.h"

namespace testing_support {

bool RecordingLogger::SendEvent(const std::string& eventName) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied, not moved: a second event sent without ClearProperties carries the same properties
    // again.
    RecordedEvent event = pending_;
    event.name = eventName;
    events_.push_back(event);
    return true;
}

void RecordingLogger::ClearProperties() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = RecordedEvent();
}

void RecordingLogger::SetIntProperty(const std::string& key, int32_t value) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.ints.emplace(key, value);  // the first value stays, as in the real logger
}

void RecordingLogger::SetBoolProperty(const std::string& key, bool value) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shares the map with the integers, so an integer set earlier under this key wins.
    pending_.ints.emplace(key, value ? 1 : 0);
}

void RecordingLogger::SetStringProperty(const std::string& key, const std::string& value) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.strings.emplace(key, value);
}

std::vector<RecordedEvent> RecordingLogger::events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void RecordingLogger::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Properties already pending survive and go into the next event.
    events_.clear();
}

RecordingLogger& SuiteLogger() {
    static RecordingLogger logger;
    return logger;
}

std::vector<RecordedEvent> RecordedEvents() { return SuiteLogger().events(); }

}  // namespace testing_support
