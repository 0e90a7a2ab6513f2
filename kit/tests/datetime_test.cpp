// Dates and times in every style, from given values and from the machine
// clock.
#include "kit/datetime.h"

#include <cstring>
#include <ctime>
#include <string>

#include "kit/tests/kit_fixture.h"

namespace {

using DateTimeTest = KitTest;

// The marker text put in the buffer first shows whether the formatter wrote anything: a style it
// does not know must leave "untouched" as the result.
std::string date(int style, int year, int month, int day) {
    char buffer[32];
    std::strcpy(buffer, "untouched");
    format_date_at(style, year, month, day, buffer);
    return buffer;
}

std::string time_of(int style, int hour, int minute, int second) {
    char buffer[32];
    std::strcpy(buffer, "untouched");
    format_time_at(style, hour, minute, second, buffer);
    return buffer;
}

struct DateCase {
    int style, year, month, day;
    const char* text;
};

TEST_F(DateTimeTest, DateStyles) {
    // One date in styles 1 to 7 shows the order, the separators and the padding. The later rows
    // test two-digit years with a leading zero, so 2000 gives "00" and 2005 gives "05", and
    // two-digit months and days.
    const DateCase cases[] = {
        {1, 1988, 1, 5, "January 5, 1988"}, {2, 1988, 1, 5, "1/5/88"},
        {3, 1988, 1, 5, "01/05/88"},        {4, 1988, 1, 5, "1-5-1988"},
        {5, 1988, 1, 5, "01-05-1988"},      {6, 1988, 1, 5, "1-5-88"},
        {7, 1988, 1, 5, "01-05-88"},        {2, 1999, 12, 31, "12/31/99"},
        {2, 2000, 1, 1, "1/1/00"},          {3, 2005, 1, 5, "01/05/05"},
        {6, 2009, 3, 4, "3-4-09"},          {7, 2000, 11, 30, "11-30-00"},
        {5, 2099, 12, 31, "12-31-2099"},    {1, 2024, 9, 30, "September 30, 2024"},
        {0, 1988, 1, 5, "untouched"},       {8, 1988, 1, 5, "untouched"},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(date(c.style, c.year, c.month, c.day), c.text) << "style " << c.style;
}

TEST_F(DateTimeTest, MonthNames) {
    const char* expected[12] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
    for (int m = 0; m < 12; ++m) EXPECT_STREQ(month_names[m], expected[m]);
}

struct TimeCase {
    int hour, minute, second;
    const char* styles[6];
};

TEST_F(DateTimeTest, TimeStylesAcrossMidnightMorningNoonAndAfternoon) {
    // The six texts stand in style order: 24-hour with and without seconds, 12-hour likewise, then
    // 12-hour with am or pm. Hour 0 becomes 12 am, 12 stays 12 but is pm, and 13 becomes 1 pm.
    const TimeCase cases[] = {
        {0, 5, 9, {"00:05:09", "00:05", "12:05:09", "12:05", "12:05:09 am", "12:05 am"}},
        {9, 5, 9, {"09:05:09", "09:05", "9:05:09", "9:05", "9:05:09 am", "9:05 am"}},
        {12, 5, 9, {"12:05:09", "12:05", "12:05:09", "12:05", "12:05:09 pm", "12:05 pm"}},
        {13, 5, 9, {"13:05:09", "13:05", "1:05:09", "1:05", "1:05:09 pm", "1:05 pm"}},
        {0, 0, 0, {"00:00:00", "00:00", "12:00:00", "12:00", "12:00:00 am", "12:00 am"}},
        {12, 0, 0, {"12:00:00", "12:00", "12:00:00", "12:00", "12:00:00 pm", "12:00 pm"}},
        {23, 59, 59, {"23:59:59", "23:59", "11:59:59", "11:59", "11:59:59 pm", "11:59 pm"}},
        {11, 59, 59, {"11:59:59", "11:59", "11:59:59", "11:59", "11:59:59 am", "11:59 am"}},
    };
    for (const TimeCase& c : cases)
        for (int style = 1; style <= 6; ++style)
            EXPECT_EQ(time_of(style, c.hour, c.minute, c.second), c.styles[style - 1])
                << c.hour << ":" << c.minute << " style " << style;
    // Styles just outside 1 to 6 must leave the buffer as it was.
    EXPECT_EQ(time_of(0, 9, 5, 9), "untouched");
    EXPECT_EQ(time_of(7, 9, 5, 9), "untouched");
}

TEST_F(DateTimeTest, LongestTextsFitTheirBuffers) {
    // September has the longest month name, so with a two-digit day a caller needs 18 characters
    // plus the terminating null.
    EXPECT_EQ(date(1, 2037, 9, 30).size(), 18u);  // "September 30, 2037"
    EXPECT_EQ(time_of(5, 11, 59, 59).size(), 11u);
}

TEST_F(DateTimeTest, FromTheMachineClock) {
    char buffer[32];
    // These checks must run before the test sets its own time below; they rest on the clock as it
    // stands when the test begins.
    format_date(1, buffer);
    EXPECT_STREQ(buffer, "January 5, 1988");
    format_time(5, buffer);
    EXPECT_STREQ(buffer, "9:05:09 am");
    struct tm t = {};
    t.tm_year = 2005 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    // With -1, mktime itself works out whether daylight saving time applies, so the hour stays 23
    // in local time.
    t.tm_isdst = -1;
    // mktime gives seconds and the fake clock is set in milliseconds. The cast comes before the
    // multiplication so that the product is computed in 64 bits.
    machine_clock_fake(static_cast<int64_t>(mktime(&t)) * 1000);
    format_date(3, buffer);
    EXPECT_STREQ(buffer, "01/05/05");
    format_time(6, buffer);
    EXPECT_STREQ(buffer, "11:59 pm");
}

}  // namespace
