#include "portcon.h"

#include <gtest/gtest.h>

#include <chrono>

// A floor for the 100 kHz half period, not a speed goal.
TEST(BusDelayTest, EveryCallLastsAtLeastFiveMicroseconds)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 500; ++i) {
        const auto start = Clock::now();
        BusDelay();
        const auto elapsed = Clock::now() - start;
        ASSERT_GE(elapsed, std::chrono::microseconds(5)) << "call " << i;
    }
}
