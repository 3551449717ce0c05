// A logger server that records the events sent through it. Linked into a
// suite in place of the telemetry's GetLoggerServer, so a test sees exactly
// which events the network code sent with which properties.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedEvent {
    std::string name;
    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
};

std::vector<RecordedEvent> RecordedEvents();

}  // namespace testing_support
