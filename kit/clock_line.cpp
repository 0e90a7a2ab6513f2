// The clock line of the menu screen (see clock_line.h): formats the date and
// time in the configured styles and writes them into the top frame row.
#include "kit/clock_line.h"

#include <cstring>

#include "kit/datetime.h"
#include "kit/video.h"
#include "kit/window.h"

namespace {
constexpr uint8_t DOUBLE_HORIZONTAL = 205;
}

// Each text starts as a copy of the one last shown, because the formatters leave the buffer
// untouched for a style they don't know; the old text is then drawn again.
void refresh_date_time(ClockLine* clock) {
    if (clock->time_style != '0') {
        char text[sizeof clock->time_text] = {};
        std::strcpy(text, clock->time_text);
        format_time(clock->time_style - '0', text);
        int n = static_cast<int>(std::strlen(text));
        put_string(text, 0, 78 - n, clock->status_color);
        // One frame character is enough here: when 12:59 becomes 1:00 the start moves from column
        // 73 to 74, and column 73 is covered.
        put_char(DOUBLE_HORIZONTAL, 0, 77 - n, clock->outer_frame_color);
        std::memcpy(clock->time_text, text, sizeof text);
    }
    if (clock->date_style != '0') {
        char text[sizeof clock->date_text] = {};
        std::strcpy(text, clock->date_text);
        format_date(clock->date_style - '0', text);
        int n = static_cast<int>(std::strlen(text));
        put_string(text, 0, 2, clock->status_color);
        // "February 28, 2023" has 17 characters and "March 1, 2023" has 13, so four cells, columns
        // 15 to 18, must be covered.
        for (int i = 0; i < 4; ++i)
            put_char(DOUBLE_HORIZONTAL, 0, n + 2 + i, clock->outer_frame_color);
        std::memcpy(clock->date_text, text, sizeof text);
    }
}

// The time decides alone when both are shown, since midnight is also a minute boundary. Without
// seconds, 3725 gives 3780.
int32_t clock_line_next_change(const ClockLine* clock, int32_t shown_at) {
    constexpr int32_t SECONDS_PER_DAY = 86400;
    int32_t next = WAKE_ON_INPUT;
    if (clock->time_style != '0')
        next = time_style_has_seconds(clock->time_style - '0') ? shown_at + 1
                                                               : (shown_at / 60 + 1) * 60;
    else if (clock->date_style != '0')
        next = SECONDS_PER_DAY;
    // A negative value passes through unreduced; 86400 becomes 0.
    return next < 0 ? next : next % SECONDS_PER_DAY;
}

void error_beep() {
    beep(ERROR_BEEP_TONE, ERROR_BEEP_TICKS);
}
