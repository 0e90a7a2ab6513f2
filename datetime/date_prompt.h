// TAVOMENT, the date and time prompt: once at start-up on machines without a
// battery clock, the user confirms or corrects the date and the time of day,
// and the machine clock is set from the answer. An unchanged form sets
// nothing, so the running clock keeps its seconds.
#pragma once

#include <cstdint>

#include "kit/form.h"

enum DateTimeField : int {
    FIELD_MONTH,
    FIELD_DAY,
    FIELD_YEAR,
    FIELD_HOUR,
    FIELD_MINUTE,
    FIELD_COUNT
};

struct DatePromptState {
    Form form;
    char start_value[FIELD_COUNT][3];  // two digits as shown at the start
    char read_back[FIELD_COUNT][3];    // the fields after editing
    int16_t still_editing;
};

// The whole prompt: draws the screen, edits until an accepted or unchanged
// date and time.
void date_time_prompt(DatePromptState* state);

// Sets the clock from read_back; on a refused date or time the form's
// cursor goes to the row at fault, with the beep and the message, and
// still_editing stays set.
void set_date_time(DatePromptState* state);

// The two-digit year as a full year: 80..99 are 1980..1999 and 00..79 are
// 2000..2079, so that the dates of today can be confirmed.
int full_year(int two_digit_year);

// The field's number as the PC's decimal conversion reads it: leading
// blanks skipped, stops at the first non-digit, nothing gives 0.
int field_number(const char text[2]);

// The keys that move between the fields, on the prompt's last row.
constexpr const char* DATE_PROMPT_KEYS_HINT = "Tab - Next Field      Shift-Tab - Previous Field";
