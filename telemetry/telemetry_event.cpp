#include "telemetry/telemetry_event.h"

#include "telemetry/logger_server.h"

TelemetryEvent& TelemetryEvent::Int(const std::string& key, int32_t value) {
    ints_.emplace(key, value);
    return *this;
}

TelemetryEvent& TelemetryEvent::Bool(const std::string& key, bool value) {
    bools_.emplace(key, value);
    return *this;
}

TelemetryEvent& TelemetryEvent::String(const std::string& key, const std::string& utf8Value) {
    strings_.emplace(key, utf8Value);
    return *this;
}

std::recursive_timed_mutex& EventCompositionLock() {
    static std::recursive_timed_mutex lock;
    return lock;
}

bool SendTelemetryEvent(ILoggerServer* logger, const TelemetryEvent& event) {
    if (logger == nullptr) return false;
    std::lock_guard<std::recursive_timed_mutex> composing(EventCompositionLock());
    logger->ClearProperties();
    for (const auto& p : event.ints()) logger->SetIntProperty(p.first, p.second);
    for (const auto& p : event.bools()) logger->SetBoolProperty(p.first, p.second);
    for (const auto& p : event.strings()) logger->SetStringProperty(p.first, p.second);
    return logger->SendEvent(event.name());
}
