// The machine's clock: validation of the date and time as the PC does it,
// the offset that setting them moves, and the tick count.
#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "platform/tests/dos_fixture.h"

namespace {

// Builds the epoch milliseconds that machine_clock_fake takes from a local wall-clock time. struct
// tm counts years from 1900 and months from 0, so January 1988 goes in as year 88, month 0. mktime
// works in whole seconds, so the milliseconds are added after the multiplication.
int64_t local_ms(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out whether summer time applies on that date; the 0 from
    // the initialiser would claim standard time and could put a summer date an hour off.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm)) * 1000 + ms;
}

// Pins the machine's clock to Tuesday 5 January 1988, 09:05:09.420, before each test. The expected
// values below, down to the hundredths, rest on that moment, so changing it means changing them
// too.
class DosClockTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        machine_clock_fake(local_ms(1988, 1, 5, 9, 5, 9, 420));
    }
    void TearDown() override {
        // A negative time ends the fake and gives the host's clock back. The fake lives outside
        // the fixture object, so without this it would outlast the test.
        machine_clock_fake(-1);
        DosTest::TearDown();
    }
    DosDate date() {
        DosDate d{};
        dos_get_date(&d);
        return d;
    }
    DosTime time_now() {
        DosTime t{};
        dos_get_time(&t);
        return t;
    }
};

TEST_F(DosClockTest, ReadsTheFakeClock) {
    DosDate d = date();
    EXPECT_EQ(d.year, 1988);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 5);
    EXPECT_EQ(d.weekday, 2);  // a Tuesday
    DosTime t = time_now();
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 9);
    // The clock counts milliseconds and DOS hundredths: 420 ms reads as 42.
    EXPECT_EQ(t.hundredths, 42);
}

TEST_F(DosClockTest, SetDateValidatesAsThePcDoes) {
    // The accepted years run from 1980 to 2099, and the table has both edges and the day beyond
    // each. 29 February passes in 2000 and 2024 but not in 1999. 0 means the date was taken, 0xFF
    // that it was refused.
    const struct {
        int year, month, day;
        int result;
    } cases[] = {
        {1980, 1, 1, 0},     {1979, 12, 31, 0xFF}, {2099, 12, 31, 0},   {2100, 1, 1, 0xFF},
        {2000, 2, 29, 0},    {2024, 2, 29, 0},     {1999, 2, 29, 0xFF}, {2023, 4, 31, 0xFF},
        {2023, 4, 30, 0},    {2023, 13, 1, 0xFF},  {2023, 0, 1, 0xFF},  {2023, 1, 0, 0xFF},
        {2023, 1, 32, 0xFF}, {-1, 1, 1, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // Puts a known date back before each case, so that a refused one shows 1988 and not what
        // the last accepted case left behind.
        ASSERT_EQ(dos_set_date(1988, 1, 5), 0);
        EXPECT_EQ(dos_set_date(c.year, c.month, c.day), c.result);
        DosDate d = date();
        if (c.result == 0) {
            EXPECT_EQ(d.year, c.year);
            EXPECT_EQ(d.month, c.month);
            EXPECT_EQ(d.day, c.day);
        } else {
            EXPECT_EQ(d.year, 1988);
            EXPECT_EQ(d.day, 5);
        }
        DosTime t = time_now();
        EXPECT_EQ(t.hour, 9);  // the date alone moved
        EXPECT_EQ(t.minute, 5);
    }
}

TEST_F(DosClockTest, SetTimeValidatesAsThePcDoes) {
    // Each field is tried one past its top value, and the hour below zero too; 23:59:59.99 is the
    // highest time taken.
    const struct {
        int hour, minute, second, hundredths;
        int result;
    } cases[] = {
        {0, 0, 0, 0, 0},     {23, 59, 59, 99, 0},  {24, 0, 0, 0, 0xFF}, {0, 60, 0, 0, 0xFF},
        {0, 0, 60, 0, 0xFF}, {0, 0, 0, 100, 0xFF}, {-1, 0, 0, 0, 0xFF}, {12, 30, 15, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths);
        // The refused cases hold hours and seconds other than 9, so a set that stored some fields
        // before it failed would show up in the checks below.
        ASSERT_EQ(dos_set_time(9, 5, 9, 42), 0);
        EXPECT_EQ(dos_set_time(c.hour, c.minute, c.second, c.hundredths), c.result);
        DosTime t = time_now();
        if (c.result == 0) {
            EXPECT_EQ(t.hour, c.hour);
            EXPECT_EQ(t.minute, c.minute);
            EXPECT_EQ(t.second, c.second);
            EXPECT_EQ(t.hundredths, c.hundredths);
        } else {
            EXPECT_EQ(t.hour, 9);
            EXPECT_EQ(t.second, 9);
        }
        // Setting the time stays within the day: going from 09:05 to 23:59:59.99 or back to 00:00
        // leaves the 5th in place.
        EXPECT_EQ(date().day, 5);
    }
}

TEST_F(DosClockTest, TheOffsetKeepsRunningWithTheClock) {
    ASSERT_EQ(dos_set_date(1999, 12, 31), 0);
    // The time is set on top of the date just set, so this call has to keep 31 December 1999 while
    // it moves the hours.
    ASSERT_EQ(dos_set_time(23, 59, 0, 0), 0);
    // 61 seconds after 23:59:00 is 00:00:01 the next day, which carries through day, month and
    // year at once.
    machine_clock_advance(61 * 1000);
    DosDate d = date();
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 6);  // a Saturday
    DosTime t = time_now();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 1);
}

TEST_F(DosClockTest, TicksCountFromMidnightAt18Point2PerSecond) {
    // Ticks are the time of day times the rate, rounded down: an hour is 3600 x 18.2065 = 65543.4,
    // so 65543. The last millisecond of the day must still give TICKS_PER_DAY - 1, since the count
    // starts again from 0 at midnight.
    const struct {
        int hour, minute, second, ms;
        uint32_t ticks;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 1, 0, 18},  // 18.2065 a second
        {1, 0, 0, 0, 65543},
        {12, 0, 0, 0, TICKS_PER_DAY / 2},
        {23, 59, 59, 999, TICKS_PER_DAY - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        machine_clock_fake(local_ms(2001, 3, 4, c.hour, c.minute, c.second, c.ms));
        EXPECT_EQ(bios_get_ticks(), c.ticks);
    }
}

TEST_F(DosClockTest, SettingTheDateNeverTouchesTheHostClock) {
    // Drops the fixture's fake, so that the test runs on the host's real clock and the date set
    // next is an offset from it.
    machine_clock_fake(-1);
    ASSERT_EQ(dos_set_date(1985, 6, 1), 0);
    EXPECT_EQ(date().year, 1985);
    DosTime before = time_now();
    time_t host_now = time(nullptr);
    struct tm tm;
    localtime_r(&host_now, &tm);
    EXPECT_GT(tm.tm_year + 1900, 2000);
    // The machine's time of day is still the host's.
    int machine_minutes = before.hour * 60 + before.minute;
    int host_minutes = tm.tm_hour * 60 + tm.tm_min;
    // The two clocks are read one after the other, so the minute may turn between them. Around
    // midnight 23:59 and 00:00 are 1439 minutes apart by subtraction; taking 1440 - 1439 = 1 as
    // well keeps that within the limit.
    int apart = std::abs(machine_minutes - host_minutes);
    EXPECT_LE(std::min(apart, 24 * 60 - apart), 1);
    // Host time minus machine time, in whole years of 365 days. The host is in 2001 or later by
    // the check above and the machine in June 1985, so at least 15 full years lie between them.
    int64_t offset_years =
        (static_cast<int64_t>(host_now) * 1000 - machine_clock_ms()) / (365LL * 24 * 3600 * 1000);
    EXPECT_GE(offset_years, 15);
}

}  // namespace
