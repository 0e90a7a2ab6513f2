// The clock line: the date and the time on the top edge of the menu screen.
// The menu program and the menu editor both draw it, so it lives in the kit
// they both stand on. It keeps no state of its own; the caller lends a
// ClockLine that holds the styles, the two colours and the texts last shown
// (the editor's printout reuses those texts).
#pragma once

#include <cstdint>

// The error beep of both programs: the tone and length a Form uses by
// default.
constexpr int ERROR_BEEP_TONE = 1000;
constexpr int ERROR_BEEP_TICKS = 2;

struct ClockLine {
    char date_style;            // configuration digit: '0' no date, '1'..'7' a style
    char time_style;            // '0' no time, '1'..'6' a style
    uint8_t status_color;       // the date and the time
    uint8_t outer_frame_color;  // the frame characters around them
    char date_text[19];         // the date last written, "" before the first
    char time_text[12];         // the time last written
};

// Redraws the date at row 0 from column 2 and the time ending at column 77,
// each followed or preceded by frame characters that cover what a longer
// previous text left there.
void refresh_date_time(ClockLine* clock);

// The second of the day (seconds since midnight, 0 for the next midnight)
// at which the line drawn at `shown_at` next shows something else: the next
// second when the time has seconds, else the next minute, at midnight for
// the date alone; WAKE_ON_INPUT when the line shows neither.
int32_t clock_line_next_change(const ClockLine* clock, int32_t shown_at);

// beep(ERROR_BEEP_TONE, ERROR_BEEP_TICKS).
void error_beep();
