#include <gtest/gtest.h>

#include "telemetry/event_id.h"

TEST(EventId, SecondsModuloTenMillionThenTwoCounterDigits) {
    struct Case {
        int64_t seconds;
        uint32_t counter;
        int32_t id;
    } cases[] = {
        {1767225600, 0, 722560000},   // 2026-01-01: 7225600 * 100
        {1767225600, 1, 722560001},   // same second, next event
        {1767225600, 99, 722560099},
        {1767225600, 100, 722560000}, // the 101st repeats the 1st
        {1767225601, 100, 722560100},
        {9999999, 99, 999999999},     // the largest id
        {10000000, 5, 5},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeEventId(c.seconds, c.counter), c.id) << c.seconds << " " << c.counter;
    }
}

TEST(EventId, AlwaysWithinNineDigits) {
    for (int64_t seconds : {int64_t{0}, int64_t{1767225600}, int64_t{4102444800}, int64_t{-1}}) {
        for (uint32_t counter : {0u, 1u, 99u, 4294967295u}) {
            const int32_t id = MakeEventId(seconds, counter);
            EXPECT_GE(id, 0);
            EXPECT_LE(id, 999999999);
        }
    }
}
