// The date and time of the machine clock as the menu screen's top line
// shows them, in the styles the configuration chooses.
#pragma once

extern const char* const month_names[12];

// Date styles 1 to 7 into a buffer of at least 19 bytes; time styles 1 to
// 6 into at least 12. Another style leaves the buffer untouched.
void format_date(int style, char* buffer);
void format_time(int style, char* buffer);

// Whether a time style shows the seconds.
bool time_style_has_seconds(int style);

// The same for given values, without reading the clock.
void format_date_at(int style, int year, int month, int day, char* buffer);
void format_time_at(int style, int hour, int minute, int second, char* buffer);
