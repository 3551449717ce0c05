// Sensor event ids: seconds since 1970 (last 7 digits) and two digits of
// the process's event counter, so events of one second differ.
#pragma once

#include <cstdint>

// At most 999999999: always fits in 32 bits.
int32_t MakeEventId(int64_t secondsSince1970, uint32_t counter);
