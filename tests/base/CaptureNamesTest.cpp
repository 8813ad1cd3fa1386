/*
 * Checks how CaptureNames turns a broken-down Stamp into file names: a screenshot name with dashes
 * and no milliseconds, and snapshot and recording names with fixed-width fields and milliseconds.
 * utcStamp builds that Stamp from a system_clock instant in UTC, and localNow and utcNow read the
 * live clocks.
 */
#include "base/CaptureNames.h"

#include <gtest/gtest.h>

using orbi::base::CaptureNames;

TEST(CaptureNames, NamesForSeventhOfMarch2015) {
    CaptureNames::Stamp t;
    t.year = 2015;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    t.millisecond = 12;
    EXPECT_EQ(CaptureNames::screenshotName(t), "ScreenShot_2015-03-07-09-05-04.jpg");
    // The millisecond is padded to three digits, so 12 is written as 012, and the recording name
    // is the same text without the suffix.
    EXPECT_EQ(CaptureNames::snapshotName(t), "2015_0307_090504_012.png");
    EXPECT_EQ(CaptureNames::recordName(t), "2015_0307_090504_012");
}

TEST(CaptureNames, StampOfAnInstantInUtc) {
    // 9:05:04.012 UTC on 7 March 2015; snapshots and recordings are named in UTC.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1425719104012LL));
    EXPECT_EQ(CaptureNames::recordName(CaptureNames::utcStamp(when)), "2015_0307_090504_012");
    // Before 1970 the millisecond still counts up from the second's start.
    const auto early = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1));
    // One millisecond before the epoch floors to the previous second with millisecond 999, rather
    // than truncating toward zero to a negative field.
    EXPECT_EQ(CaptureNames::recordName(CaptureNames::utcStamp(early)), "1969_1231_235959_999");
}

TEST(CaptureNames, DifferentTimesNeverShareARecordName) {
    // Unpadded, 17:20:07 and 17:02:07 (and 1:72:07, had it existed) all read "17207".
    CaptureNames::Stamp a;
    a.year = 2026;
    a.month = 12;
    a.day = 17;
    a.hour = 17;
    a.minute = 20;
    a.second = 7;
    a.millisecond = 676;
    CaptureNames::Stamp b = a;
    b.minute = 2;
    b.second = 7;
    EXPECT_EQ(CaptureNames::recordName(a), "2026_1217_172007_676");
    EXPECT_NE(CaptureNames::recordName(a), CaptureNames::recordName(b));
    // Fixed two-digit fields also make plain string order follow time order: 1702 sorts before
    // 1720.
    EXPECT_LT(CaptureNames::recordName(b), CaptureNames::recordName(a)) << "names sort as the times do";
}

TEST(CaptureNames, ClockFieldsAreInRange) {
    // Only ranges are checked, since the live clocks give different values on each run.
    for (const auto& t : {CaptureNames::localNow(), CaptureNames::utcNow()}) {
        EXPECT_GE(t.year, 2020);
        EXPECT_TRUE(t.month >= 1 && t.month <= 12) << t.month;
        EXPECT_TRUE(t.millisecond >= 0 && t.millisecond < 1000) << t.millisecond;
    }
}
