// A sensor event as a value: its name and its int, bool and string
// properties, composed where it is sent and handed to the logger whole.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ILoggerServer;

class TelemetryEvent {
public:
    explicit TelemetryEvent(std::string name) : name_(std::move(name)) {}

    // A key set twice keeps its first value, as the logger's own maps do.
    TelemetryEvent& Int(const std::string& key, int32_t value);
    TelemetryEvent& Bool(const std::string& key, bool value);
    // utf8Value is UTF-8 (WideToUtf8 the wide texts first).
    TelemetryEvent& String(const std::string& key, const std::string& utf8Value);

    const std::string& name() const { return name_; }
    const std::map<std::string, int32_t>& ints() const { return ints_; }
    const std::map<std::string, bool>& bools() const { return bools_; }
    const std::map<std::string, std::string>& strings() const { return strings_; }

private:
    std::string name_;
    std::map<std::string, int32_t> ints_;
    std::map<std::string, bool> bools_;
    std::map<std::string, std::string> strings_;
};

// Sends event through logger: ClearProperties, its properties, SendEvent,
// all under one lock that every sender in the process takes, so no other
// thread's properties come in between. False when logger is null or the
// send fails.
bool SendTelemetryEvent(ILoggerServer* logger, const TelemetryEvent& event);

// The lock SendTelemetryEvent holds over a send; the crash report takes it
// with a bounded wait (a thread that crashed may hold it for good) before
// the logger's own lock, in the order every send takes them.
std::recursive_timed_mutex& EventCompositionLock();
