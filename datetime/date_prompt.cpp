// The date and time prompt: a banner, two rows of fields, and the clock set
// through the machine, never the host clock.
#include "datetime/date_prompt.h"

#include <cstdio>
#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"

namespace {

// These are PC text attributes: the low four bits give the foreground, the next three the
// background, and the top bit makes the cell blink. So 0x8C is bright red on black with the blink
// bit set, and 0x1C is the same red on blue.
constexpr int TEXT_ATTR = 0x02;
constexpr int FIELD_ATTR = 0x0F;
constexpr int ALERT_ATTR = 0x8C;
constexpr int BANNER_ATTR = 0x1C;
constexpr int DIGITS_MASK = 8;
constexpr int ERROR_TONE = 1200;
constexpr int ERROR_TICKS = 3;

struct FieldPlace {
    int row, col;
};
// The entries stand in DateTimeField order, since the field number is used as the index. Each
// field is two cells wide, which leaves columns 21 and 24 for the separators drawn with the
// labels.
constexpr FieldPlace FIELD_PLACES[FIELD_COUNT] = {{16, 19}, {16, 22}, {16, 25}, {18, 19}, {18, 22}};

// The eight letters of the system's name, five rows of up to seven cells,
// drawn in single-line box characters. Zero ends a row early.
constexpr int LETTER_ROWS = 5;
constexpr int LETTER_COLS = 7;
constexpr uint8_t H = 196, V = 179, TL = 218, TR = 191, BL = 192, BR = 217, LT = 195, TT = 194,
                  RT = 180, S = ' ';
// The extra cell in each row stays zero, so even a full seven-cell row is a terminated string that
// put_string can draw. The cells are uint8_t because codes above 127 don't fit a signed char
// initialiser.
constexpr uint8_t BANNER[8][LETTER_ROWS][LETTER_COLS + 1] = {
    // T
    {{H, H, H, TT, H, H, H}, {S, S, S, V}, {S, S, S, V}, {S, S, S, V}, {S, S, S, V}},
    // A
    {{TL, H, H, H, H, H, TR},
     {V, S, S, S, S, S, V},
     {LT, H, H, H, H, H, RT},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V}},
    // V
    {{V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {BL, TR, S, S, S, TL, BR},
     {S, BL, H, H, H, BR}},
    // O
    {{TL, H, H, H, H, H, TR},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {BL, H, H, H, H, H, BR}},
    // M
    {{TL, H, H, TT, H, H, TR},
     {V, S, S, V, S, S, V},
     {V, S, S, V, S, S, V},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V}},
    // E
    {{TL, H, H, H, H, H, H}, {V}, {LT, H, H, H, H}, {V}, {BL, H, H, H, H, H, H}},
    // N
    {{TL, TR, S, S, S, S, V},
     {V, BL, TR, S, S, S, V},
     {V, S, BL, TR, S, S, V},
     {V, S, S, BL, TR, S, V},
     {V, S, S, S, BL, H, BR}},
    // U
    {{V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {V, S, S, S, S, S, V},
     {BL, H, H, H, H, H, BR}},
};

// A staircase from the top left: letter k on rows 2k to 2k + 4 from column
// 10k + 1, so the last one ends on row 18 near the right edge.
void draw_banner() {
    // Consecutive letters share rows but not columns: seven cells in a step of ten leave three
    // blank ones between them. Letter 7 covers columns 71 to 77, well clear of the form and its
    // messages on rows 16 and 18.
    for (int k = 0; k < 8; ++k) {
        for (int r = 0; r < LETTER_ROWS; ++r) {
            put_string(reinterpret_cast<const char*>(BANNER[k][r]), 2 * k + r, 10 * k + 1,
                       BANNER_ATTR);
        }
    }
}

void setup_form(Form* form) {
    form_init(form);
    form->row = form->home_row = 16;
    form->col = form->home_col = 19;
    // The box spans the fields exactly: column 26 is the second digit of the year, which starts at
    // 25. Moving a field means changing these bounds, the home position and the labels together.
    form->top = 16;
    form->bottom = 18;
    form->left = 19;
    form->right = 26;
    form->tab_count = FIELD_COUNT;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        form->tab_stops[f][0] = static_cast<int16_t>(FIELD_PLACES[f].row);
        form->tab_stops[f][1] = static_cast<int16_t>(FIELD_PLACES[f].col);
    }
    // Esc and F10 have no use here: they reach the editor as keys it beeps at.
    const int16_t extra[3][2] = {
        {PC_KEY_F10, PC_KEY_F10 - 1}, {PC_KEY_ESC, PC_KEY_F10}, {PC_KEY_CTRL_END, PC_KEY_ESC}};
    // The extra pairs go in from index 3. Entries 0 to 2 stay as form_init left them, and the
    // count of 6 set below takes in both groups.
    for (int i = 0; i < 3; ++i) {
        form->key_map[3 + i][0] = extra[i][0];
        form->key_map[3 + i][1] = extra[i][1];
    }
    form->key_map_count = 6;
    form->exit_key_count = 1;
    form->exit_keys[0] = PC_KEY_RETURN;
}

// Fifteen blanks are the exact length of both refusal texts, so a longer message would leave a
// tail behind. Both rows are wiped because nothing records which one was refused, and the plain
// attribute removes the blinking one.
void clear_messages() {
    put_string("               ", 16, 29, FIELD_ATTR);
    put_string("               ", 18, 29, FIELD_ATTR);
}

// Leaves still_editing alone, so the loop in date_time_prompt goes round again and form_edit
// resumes from the position stored here. The message starts at column 29, right of the form's last
// column, and so overwrites no field.
void refuse(DatePromptState* state, DateTimeField field, const char* message) {
    state->form.row = static_cast<int16_t>(FIELD_PLACES[field].row);
    state->form.col = static_cast<int16_t>(FIELD_PLACES[field].col);
    beep(ERROR_TONE, ERROR_TICKS);
    put_string(message, FIELD_PLACES[field].row, 29, ALERT_ATTR);
}

}  // namespace

// Expects 0 to 99. The split falls at 80 because the DOS calendar begins in 1980: 79 gives 2079
// and 80 gives 1980.
int full_year(int two_digit_year) {
    return two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year;
}

// Reads at most two characters and needs no terminator, so the result lies in 0 to 99. For " 7"
// the blank is skipped and 7 remains; for "7 " the loop ends at the blank, also with 7.
int field_number(const char text[2]) {
    int i = 0;
    while (i < 2 && text[i] == ' ') ++i;
    int value = 0;
    for (; i < 2 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

void set_date_time(DatePromptState* state) {
    int value[FIELD_COUNT];
    for (int f = 0; f < FIELD_COUNT; ++f) value[f] = field_number(state->read_back[f]);
    // The date goes first, and the time is tried only once the date is accepted. A refused time
    // therefore leaves the new date in place, and the next Return sets it again.
    if (dos_set_date(full_year(value[FIELD_YEAR]), value[FIELD_MONTH], value[FIELD_DAY]) != 0) {
        // The single result doesn't tell which part was wrong, so the cursor goes to the start of
        // the row even when the day is at fault.
        refuse(state, FIELD_MONTH, "Date Is Invalid");
        return;
    }
    // The form has no seconds, so an accepted 13:45 starts at 13:45:00.
    if (dos_set_time(value[FIELD_HOUR], value[FIELD_MINUTE], 0, 0) != 0) {
        refuse(state, FIELD_HOUR, "Time Is Invalid");
        return;
    }
    state->still_editing = 0;
}

void date_time_prompt(DatePromptState* state) {
    setup_form(&state->form);
    state->still_editing = 1;
    clear_screen(15, 0);
    screen_off();
    draw_banner();
    put_string("Date -   /  /", 16, 12, TEXT_ATTR);
    put_string("Time -   :     ", 18, 12, TEXT_ATTR);
    put_string("Enter the correct date and time of day.", 20, 3, TEXT_ATTR);
    put_string("Press return when ready.", 22, 9, TEXT_ATTR);
    // Nothing else on the screen tells that the time is a field away.
    put_string(DATE_PROMPT_KEYS_HINT, 24, 9, TEXT_ATTR);

    DosTime time;
    DosDate date;
    dos_get_time(&time);
    dos_get_date(&date);
    // The order must follow DateTimeField. Taking the year modulo 100 is undone by full_year for
    // 1980 to 2079: 1988 is shown as 88 and read back as 1988.
    const int start[FIELD_COUNT] = {date.month, date.day, date.year % 100, time.hour, time.minute};
    for (int f = 0; f < FIELD_COUNT; ++f) {
        std::snprintf(state->start_value[f], sizeof state->start_value[f], "%02d", start[f]);
        form_put_field(&state->form, state->start_value[f], 2, FIELD_PLACES[f].row,
                       FIELD_PLACES[f].col, FIELD_ATTR, DIGITS_MASK);
    }
    screen_on();
    mouse_init(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3, 5);

    while (state->still_editing) {
        form_edit(&state->form);
        // A refusal stays visible while the user corrects it and goes away only when form_edit
        // returns, before the new check can write another.
        clear_messages();
        bool unchanged = true;
        for (int f = 0; f < FIELD_COUNT; ++f) {
            form_get_field(&state->form, state->read_back[f], 2, FIELD_PLACES[f].row,
                           FIELD_PLACES[f].col);
            state->read_back[f][2] = 0;
            // The comparison is by characters, not by number: "05" retyped as " 5" counts as a
            // change, so the clock is set and its seconds restart at 0.
            if (std::memcmp(state->read_back[f], state->start_value[f], 2) != 0) unchanged = false;
        }
        if (unchanged) {
            state->still_editing = 0;
        } else {
            set_date_time(state);
        }
    }
}
