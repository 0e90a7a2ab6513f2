// The machine's clock: the host's local time plus the machine's offset,
// which is all that setting the date or time changes (the host clock is
// never touched), and the BIOS tick count since midnight. A test's clock
// (seam.h) may stand in for the host's.
#include <time.h>

#include <cstdint>

#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"

namespace {

constexpr int64_t MS_PER_DAY = 86400000;

// Milliseconds since the epoch without the machine's offset; the time zone comes in only when
// local_time() splits the sum.
int64_t base_ms() {
    if (g_seams.clock_ms) return g_seams.clock_ms();
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Rounds towards minus infinity, where plain division truncates towards zero: for -1500 and 1000
// the quotient -1 has a remainder and the signs differ, so the result is -2.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Flooring keeps `millis` within 0 to 999 before 1970 too: -1500 gives second -2 and 500 ms.
void local_time(int64_t ms, struct tm* tm, int* millis) {
    time_t seconds = static_cast<time_t>(floor_div(ms, 1000));
    *millis = static_cast<int>(ms - static_cast<int64_t>(seconds) * 1000);
    localtime_r(&seconds, tm);
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : DAYS[month - 1];
}

// Moves the offset so that the machine's local time becomes `tm` + millis.
void move_to(int64_t now_base, struct tm* tm, int millis, SessionState& s) {
    // Lets mktime work out daylight saving for the new date; the flag left from the old date could
    // shift the hour.
    tm->tm_isdst = -1;
    time_t t = mktime(tm);
    // `now_base` must be the reading `tm` was derived from, or the time between two readings would
    // slip into the offset.
    s.clock_offset_ms = static_cast<int64_t>(t) * 1000 + millis - now_base;
}

}  // namespace

int64_t machine_clock_ms() {
    return base_ms() + session_read().clock_offset_ms;
}

void dos_get_date(DosDate* date) {
    struct tm tm;
    int millis = 0;
    local_time(machine_clock_ms(), &tm, &millis);
    date->year = tm.tm_year + 1900;
    date->month = tm.tm_mon + 1;
    date->day = tm.tm_mday;
    date->weekday = tm.tm_wday;
}

void dos_get_time(DosTime* time) {
    struct tm tm;
    int millis = 0;
    local_time(machine_clock_ms(), &tm, &millis);
    time->hour = tm.tm_hour;
    time->minute = tm.tm_min;
    time->second = tm.tm_sec;
    time->hundredths = millis / 10;
}

int dos_set_date(int year, int month, int day) {
    // The month is tested before days_in_month() uses it; a refused date leaves the offset alone.
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month))
        return 0xFF;
    session_update([=](SessionState& s) {
        int64_t base = base_ms();
        struct tm tm;
        int millis = 0;
        // Splits the machine's current time so that the time of day, down to the millisecond,
        // survives the change of date.
        local_time(base + s.clock_offset_ms, &tm, &millis);
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        move_to(base, &tm, millis, s);
    });
    return 0;
}

int dos_set_time(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99)
        return 0xFF;
    session_update([=](SessionState& s) {
        int64_t base = base_ms();
        struct tm tm;
        int millis = 0;
        // Here the date is what survives; the milliseconds are replaced by the hundredths given.
        local_time(base + s.clock_offset_ms, &tm, &millis);
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        move_to(base, &tm, hundredths * 10, s);
    });
    return 0;
}

uint32_t bios_get_ticks() {
    struct tm tm;
    int millis = 0;
    local_time(machine_clock_ms(), &tm, &millis);
    int64_t since_midnight = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000LL + millis;
    if (since_midnight >= MS_PER_DAY) since_midnight = MS_PER_DAY - 1;  // a leap second
    // Multiplying first keeps the fraction: noon, 43200000 ms, gives half of TICKS_PER_DAY. The
    // cap above keeps the result below TICKS_PER_DAY.
    return static_cast<uint32_t>(since_midnight * TICKS_PER_DAY / MS_PER_DAY);
}
