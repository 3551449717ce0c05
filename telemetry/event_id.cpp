#include "telemetry/event_id.h"

int32_t MakeEventId(int64_t secondsSince1970, uint32_t counter) {
    int64_t seconds = secondsSince1970 % 10000000;
    if (seconds < 0) seconds += 10000000;
    return static_cast<int32_t>(seconds * 100 + counter % 100);
}
