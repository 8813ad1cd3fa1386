#include "base/TimeText.h"

#include <gtest/gtest.h>

using orbi::base::TimeText;

// Milliseconds become hours, minutes and seconds, with leftover milliseconds dropped and negative
// input shown as zero; hours grow past two digits, so 3725000 ms is 3725 s, or 01:02:05.
TEST(TimeText, Cases) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {{3725000, "01:02:05"},  {360000000LL, "100:00:00"},
                 {999, "00:00:00"},      {0, "00:00:00"},
                 {-1, "00:00:00"},       {59999, "00:00:59"},
                 {36000000, "10:00:00"}, {4294967295LL, "1193:02:47"},
                 {-5, "00:00:00"},       {600000, "00:10:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText::format(c.ms), c.text) << c.ms;
    }
}
