// The date and time in the styles of the menu screen's top line. The
// two-digit year is always printed with two digits, so that 2000 to 2009
// read "00" to "09" and not as a single digit.
#include "kit/datetime.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"

const char* const month_names[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

namespace {
constexpr int DATE_SIZE = 19;  // 18 characters and the terminator
constexpr int TIME_SIZE = 12;  // 11 and the terminator

// The clock's values are in range; a damaged value is cut to the size the
// caller's buffer was promised rather than written past it.
void deliver(const char* text, char* buffer, int size) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}
}  // namespace

void format_date_at(int style, int year, int month, int day, char* buffer) {
    // Style 1 names the month; 2, 3, 6 and 7 give the year in two digits.
    static const char* const FORMATS[8] = {nullptr,          "%s %d, %d",     "%d/%d/%02d",
                                           "%.2d/%.2d/%02d", "%d-%d-%d",      "%.2d-%.2d-%d",
                                           "%d-%d-%02d",     "%.2d-%.2d-%02d"};
    if (style < 1 || style > 7) return;
    int y = style == 1 || style == 4 || style == 5 ? year : year % 100;
    char text[64];
    if (style == 1)
        std::snprintf(text, sizeof text, FORMATS[1],
                      month >= 1 && month <= 12 ? month_names[month - 1] : "", day, y);
    else
        std::snprintf(text, sizeof text, FORMATS[style], month, day, y);
    deliver(text, buffer, DATE_SIZE);
}

bool time_style_has_seconds(int style) {
    return style == 1 || style == 3 || style == 5;
}

void format_time_at(int style, int hour, int minute, int second, char* buffer) {
    if (style < 1 || style > 6) return;
    // Styles 3 to 6 count the hours 12, 1, ..., 11 twice a day.
    int h = style <= 2 ? hour : hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    const char* half = hour >= 12 ? " pm" : " am";
    bool seconds = time_style_has_seconds(style);
    char text[64];
    std::snprintf(text, sizeof text, style <= 2 ? "%02d:%02d" : "%d:%02d", h, minute);
    char* end = text + std::strlen(text);
    if (seconds) end += std::snprintf(end, 8, ":%02d", second % 100);
    if (style >= 5) std::snprintf(end, 4, "%s", half);
    deliver(text, buffer, TIME_SIZE);
}

void format_date(int style, char* buffer) {
    DosDate d;
    dos_get_date(&d);
    format_date_at(style, d.year, d.month, d.day, buffer);
}

void format_time(int style, char* buffer) {
    DosTime t;
    dos_get_time(&t);
    format_time_at(style, t.hour, t.minute, t.second, buffer);
}
