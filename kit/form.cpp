// The field editor: masks, key translation, movement over fields, editing
// inside a field, and the display of what changed. A field is any unbroken
// run of field cells in a row; every edit works on the run under the
// cursor and rewrites only its cells.
#include "kit/form.h"

#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/bytes.h"

namespace {

// Entry n - 1 is the text of mask number n. form_init copies these pointers into the form, so a
// program can replace a mask in its own form without changing the defaults of another.
const char* const DEFAULT_MASKS[FORM_MASK_COUNT] = {
    "32-255",
    "45-46 48-57",
    "65-90 97-122",
    "U 65-90 97-122",
    "L 97-122",
    "48-49",
    "U 48-57 65-70",
    "48-57",
    "095 65-90 97-122",
    "U 095 65-90",
    "L 095 97-122",
    "U 78 89",
    "U 32-255",
    "L 32-255",
    "N 32-255",
    "N U 32-255",
    "U 095 42 48-57 65-90",
    "U 095 48-57 65-90",
    "N U 095 48-57 65-90",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
    "32-255",
};

bool on_screen(int row, int col) {
    return row >= 0 && row < FORM_ROWS && col >= 0 && col < FORM_COLS;
}

// The screen test comes first because callers pass columns just outside the screen, such as 80
// after a character typed in column 79, and those must not index field_map.
bool in_field(const Form* f, int row, int col) {
    return on_screen(row, col) && f->field_map[row][col] != 0;
}

// field_map can hold a number above FORM_MASK_COUNT. Such a cell still counts as a field, but the
// null mask makes mask_check refuse every character typed there.
const char* mask_of(const Form* f, int row, int col) {
    if (!in_field(f, row, col)) return nullptr;
    int n = f->field_map[row][col];
    return n <= FORM_MASK_COUNT ? f->masks[n - 1] : nullptr;
}

bool hidden_cell(const Form* f, int row, int col) {
    const char* m = mask_of(f, row, col);
    return m != nullptr && m[0] == 'N';
}

void error_beep(const Form* f) {
    beep(f->error_tone, f->error_ticks);
}

// First and last cell of the run of field cells through (row, col).
int run_start(const Form* f, int row, int col) {
    while (col > 0 && f->field_map[row][col - 1] != 0) --col;
    return col;
}
// Callers check in_field first, since row and col index the map directly. Mask numbers are not
// compared, so fields at columns 10 to 14 and 15 to 19 of a row form one run from 10 to 19.
int run_end(const Form* f, int row, int col) {
    while (col < FORM_COLS - 1 && f->field_map[row][col + 1] != 0) ++col;
    return col;
}

// Shows one cell as its image holds it.
void show_cell(const Form* f, int row, int col) {
    const FormCell& cell = f->image[row][col];
    put_char(hidden_cell(f, row, col) ? f->hide_char : cell.ch, row, col, cell.attr);
}

// The image attribute of a typed character: entry_attr, or the screen's
// own attribute when entry_attr keeps it.
uint8_t entry_attribute(const Form* f, int row, int col) {
    if (f->entry_attr >= 0 && f->entry_attr < 256) return static_cast<uint8_t>(f->entry_attr);
    // Screen memory holds two bytes per cell, the character and then its attribute, hence the
    // factor 2 and the final + 1.
    return video_memory()[row * SCREEN_COLS * 2 + col * 2 + 1];
}

// Numbers the cells in reading order so that tab stops compare as single integers: row 2, column 5
// is 165. Columns one step outside a row also work, which move_down and move_up rely on.
int position(int row, int col) {
    return row * FORM_COLS + col;
}

// Takes the first listed stop after the cursor, so the stops must be in screen order. With stops
// at positions 85, 170 and 400, Tab goes from 170 to 400; from 400 no stop is later, chosen stays
// 0 and the cursor wraps to 85.
bool tab_next(Form* f) {
    if (f->tab_count <= 0) return false;
    // The count is set by the program, so it is cut to the size of the array before it bounds the
    // loop.
    int count = f->tab_count < FORM_MAX_TAB_STOPS ? f->tab_count : FORM_MAX_TAB_STOPS;
    int here = position(f->row, f->col);
    int chosen = 0;
    for (int i = 0; i < count; ++i)
        if (position(f->tab_stops[i][0], f->tab_stops[i][1]) > here) {
            chosen = i;
            break;
        }
    f->row = f->tab_stops[chosen][0];
    f->col = f->tab_stops[chosen][1];
    return true;
}

// Searches backwards for the last stop before the cursor, falling back to the final stop. From
// inside a field this finds that field's own first cell, and only from there the field before it.
bool tab_previous(Form* f) {
    if (f->tab_count <= 0) return false;
    int count = f->tab_count < FORM_MAX_TAB_STOPS ? f->tab_count : FORM_MAX_TAB_STOPS;
    int here = position(f->row, f->col);
    int chosen = count - 1;
    for (int i = count - 1; i >= 0; --i)
        if (position(f->tab_stops[i][0], f->tab_stops[i][1]) < here) {
            chosen = i;
            break;
        }
    f->row = f->tab_stops[chosen][0];
    f->col = f->tab_stops[chosen][1];
    return true;
}

// The movements return false when the key cannot be applied. Right and
// Down call each other only at an edge, and each such step moves a row on,
// so with fields_only the search ends at the area's last row with a Tab;
// Left and Up likewise end at the first row with a Shift-Tab.
bool move_down(Form* f);
bool move_up(Form* f);

bool move_right(Form* f) {
    for (;;) {
        if (f->col >= f->right) {
            if (!f->wrap) return false;
            // The column is set before the row step, so that move_down tests the first cell of the
            // new row and not the cell under the old position.
            f->col = f->left;
            return move_down(f);
        }
        ++f->col;
        if (!f->fields_only || in_field(f, f->row, f->col)) return true;
    }
}

bool move_left(Form* f) {
    for (;;) {
        if (f->col <= f->left) {
            if (!f->wrap) return false;
            f->col = f->right;
            return move_up(f);
        }
        --f->col;
        if (!f->fields_only || in_field(f, f->row, f->col)) return true;
    }
}

bool move_down(Form* f) {
    // This case comes before the wrap test, so with fields_only Down on the last row goes on to a
    // tab stop even when wrap is 0.
    if (f->fields_only && f->row >= f->bottom) {
        f->row = f->top;
        // One column before the area's first cell, so that tab_next, which wants a strictly later
        // position, can still choose a stop on that cell. For the whole screen this is position
        // -1, and a stop at 0 qualifies.
        f->col = f->left - 1;
        return tab_next(f);
    }
    if (f->row >= f->bottom) {
        if (!f->wrap) return false;
        f->row = f->top;
    } else {
        ++f->row;
    }
    // The cell below may lie between fields. The search then runs on to the right from this
    // column, so Down can end in another column or a later row.
    if (f->fields_only && !in_field(f, f->row, f->col)) return move_right(f);
    return true;
}

bool move_up(Form* f) {
    if (f->fields_only && f->row <= f->top) {
        f->row = f->bottom;
        // One column past the area's last cell, so that tab_previous can choose a stop on that
        // cell: for the whole screen 2000 against 1999.
        f->col = f->right + 1;
        return tab_previous(f);
    }
    if (f->row <= f->top) {
        if (!f->wrap) return false;
        f->row = f->bottom;
    } else {
        --f->row;
    }
    if (f->fields_only && !in_field(f, f->row, f->col)) return move_left(f);
    return true;
}

// Closes the gap within the run: with "ABCD" and the cursor on B, the cells become A, C, D and
// fill_char. Attributes move along only when attr_mode is -1; otherwise each cell keeps its own.
bool delete_at_cursor(Form* f) {
    int row = f->row, col = f->col;
    if (!in_field(f, row, col)) return false;
    int end = run_end(f, row, col);
    FormCell* cells = f->image[row];
    for (int c = col; c < end; ++c) {
        cells[c].ch = cells[c + 1].ch;
        if (f->attr_mode == -1) cells[c].attr = cells[c + 1].attr;
    }
    cells[end].ch = f->fill_char;
    for (int c = col; c <= end; ++c) show_cell(f, row, c);
    return true;
}

bool insert_at_cursor(Form* f, int ch) {
    int row = f->row, col = f->col;
    if (!in_field(f, row, col)) return false;
    int end = run_end(f, row, col);
    FormCell* cells = f->image[row];
    // Only the last cell is tested. A character there would be pushed out of the run, so the
    // insertion is refused before anything has changed.
    if (cells[end].ch != f->fill_char) return false;  // full
    // Runs from the end towards the cursor so that each cell is read before it is overwritten.
    for (int c = end; c > col; --c) {
        cells[c].ch = cells[c - 1].ch;
        if (f->attr_mode == -1) cells[c].attr = cells[c - 1].attr;
    }
    cells[col].ch = static_cast<uint8_t>(ch);
    if (f->attr_mode == -1) cells[col].attr = entry_attribute(f, row, col);
    put_char(hidden_cell(f, row, col) ? f->hide_char : ch, row, col, f->entry_attr);
    for (int c = col + 1; c <= end; ++c) show_cell(f, row, c);
    return true;
}

// Skips fill characters from the end of the run, leaving gaps inside the text alone. In a run from
// 10 to 19 with text up to 13 the cursor goes to 14, in a full one to 19, in an empty one to 10.
bool key_end(Form* f) {
    int row = f->row, col = f->col;
    if (!in_field(f, row, col)) return false;
    int start = run_start(f, row, col);
    int end = run_end(f, row, col);
    int last = end;
    while (last >= start && f->image[row][last].ch == f->fill_char) --last;
    if (last < start)
        f->col = static_cast<int16_t>(start);
    else
        f->col = static_cast<int16_t>(last == end ? end : last + 1);
    return true;
}

bool clear_to_end(Form* f) {
    int row = f->row, col = f->col;
    if (!in_field(f, row, col)) return false;
    int end = run_end(f, row, col);
    for (int c = col; c <= end; ++c) {
        f->image[row][c].ch = f->fill_char;
        // Only characters are cleared; the attributes in the image and on the screen stay as they
        // are, and the cursor does not move.
        put_char(hidden_cell(f, row, c) ? f->hide_char : f->fill_char, row, c, KEEP_ATTR);
    }
    return true;
}

void toggle_insert(Form* f) {
    if (f->insert_on) {
        f->shape = f->normal_shape;
        f->insert_on = 0;
    } else {
        f->shape = f->insert_shape;
        f->insert_on = -1;
    }
    // With the cursor hidden only the record changes, since setting the shape here would make it
    // visible.
    if (f->cursor_on) set_cursor_shape(f->shape.start, f->shape.end);
}

bool typed_character(Form* f, int key) {
    bool hidden = false;
    // Outside a field mask_of gives null and the key is refused. When accepted, key comes back
    // folded, so the lines below store and show the folded character.
    if (!mask_check(mask_of(f, f->row, f->col), &key, &hidden)) return false;
    if (f->insert_on) {
        if (!insert_at_cursor(f, key)) return false;
    } else {
        FormCell& cell = f->image[f->row][f->col];
        cell.ch = static_cast<uint8_t>(key);
        if (f->attr_mode == -1) cell.attr = entry_attribute(f, f->row, f->col);
        put_char(hidden ? f->hide_char : key, f->row, f->col, f->entry_attr);
    }
    ++f->col;
    if (f->fields_only && (f->col > f->right || !in_field(f, f->row, f->col))) {
        // Stepping back keeps the cursor on the screen if the Tab is refused. It also matters for
        // the search: column 80 has the same position as column 0 of the next row, so a stop there
        // would not count as later.
        if (f->col > f->right) f->col = f->right;
        // A refused Tab (no tab stops) leaves the cursor after the field.
        tab_next(f);
    }
    // Without fields_only, typing past the right edge continues on the next row, and from the
    // bottom row at the top, whatever wrap says.
    if (f->col > f->right) {
        f->col = f->left;
        f->row = f->row >= f->bottom ? f->top : f->row + 1;
    }
    return true;
}

// Dispatches an editing or movement key; false means the error beep.
bool editing_key(Form* f, int key) {
    switch (key) {
        case PC_KEY_BACKSPACE:
            // The test is on the cell to the left, not the cursor's own, so Backspace also works
            // from the cell just after a field. The cursor moves first because delete_at_cursor
            // removes the character under it.
            if (f->col - 1 < f->left || !in_field(f, f->row, f->col - 1)) return false;
            --f->col;
            return delete_at_cursor(f);
        case PC_KEY_TAB:
            return tab_next(f);
        case PC_KEY_SHIFT_TAB:
            return tab_previous(f);
        case PC_KEY_ESC:
            return clear_to_end(f);
        case PC_KEY_HOME:
            f->row = f->home_row;
            f->col = f->home_col;
            return true;
        case PC_KEY_UP:
            return move_up(f);
        case PC_KEY_DOWN:
            return move_down(f);
        case PC_KEY_LEFT:
            return move_left(f);
        case PC_KEY_RIGHT:
            return move_right(f);
        case PC_KEY_END:
            return key_end(f);
        case PC_KEY_INS:
            if (f->insert_toggle) {
                toggle_insert(f);
                return true;
            }
            // Opens an empty position at the cursor; a full run refuses it and the key ends in the
            // error beep.
            return insert_at_cursor(f, f->fill_char);
        case PC_KEY_DEL:
            return delete_at_cursor(f);
        default:
            return false;
    }
}

// Makes a single pass: the result is not looked up again, so translations do not chain.
int translate(const Form* f, int key) {
    int count = f->key_map_count < FORM_MAX_KEY_MAP ? f->key_map_count : FORM_MAX_KEY_MAP;
    for (int i = 0; i < count; ++i)
        if (f->key_map[i][0] == key) return f->key_map[i][1];
    return key;
}

bool is_exit_key(const Form* f, int key) {
    int count = f->exit_key_count < FORM_MAX_EXIT_KEYS ? f->exit_key_count : FORM_MAX_EXIT_KEYS;
    for (int i = 0; i < count; ++i)
        if (f->exit_keys[i] == key) return true;
    return false;
}

// Reads a decimal code of at most three digits; false when there is none.
bool read_code(const char*& p, const char* end, int* value) {
    int v = 0, digits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        ++p;
        // A fourth digit makes the code invalid, and mask_check then passes over the whole item.
        if (++digits > 3) return false;
    }
    *value = v & 0xFF;
    return digits > 0;
}

}  // namespace

// Tries the items in turn after the optional prefixes. With "U 48-57 65-70" a typed 97 folds to
// 65, misses the first range, falls in the second, and *key becomes 65. On refusal *key keeps its
// original value.
bool mask_check(const char* mask, int* key, bool* hidden) {
    int c = *key;
    *hidden = false;
    if (mask == nullptr || c < 32 || c > 255) return false;
    const char* p = mask;
    if (p[0] == 'N') {
        *hidden = true;
        // Skips the letter and its blank, but only the letter when the text ends there, so that p
        // does not pass the terminator. The U or L prefix below does the same.
        p += p[1] != '\0' ? 2 : 1;
    }
    if (p[0] == 'U' || p[0] == 'L') {
        bool upper = p[0] == 'U';
        p += p[1] != '\0' ? 2 : 1;
        c = upper ? ascii_upper(c) : ascii_lower(c);
    }
    while (*p != '\0') {
        const char* end = std::strchr(p, ' ');
        if (end == nullptr) end = p + std::strlen(p);
        int low = 0, high = 0;
        const char* q = p;
        bool ok = read_code(q, end, &low);
        if (ok && q < end && *q == '-') {
            ++q;
            ok = read_code(q, end, &high);
        } else {
            high = low;
        }
        // Requiring q to have reached the end rejects items with stray characters after the
        // number. A malformed item matches nothing, and the loop goes on with the next.
        if (ok && q == end && c >= low && c <= high) {
            *key = c;
            return true;
        }
        p = *end == ' ' ? end + 1 : end;
    }
    return false;
}

void form_init(Form* f) {
    // Video mode 7 is the monochrome text mode, whose taller character cells need other cursor
    // lines than the colour modes.
    bool mono = get_video_mode() == 7;
    f->row = f->col = 0;
    f->home_row = f->home_col = 0;
    f->top = 0;
    f->bottom = FORM_ROWS - 1;
    f->left = 0;
    f->right = FORM_COLS - 1;
    f->cursor_on = -1;
    f->shape = mono ? CursorShape{11, 12} : CursorShape{6, 7};
    f->normal_shape = f->shape;
    f->insert_toggle = 0;
    f->insert_shape = mono ? CursorShape{7, 12} : CursorShape{3, 7};
    f->wrap = -1;
    f->fields_only = 1;
    f->attr_mode = 0;
    f->entry_attr = -1;
    // fill_char is read before it is ever set here, so the caller must zero the form or choose a
    // fill character before the call.
    if (f->fill_char < 32) f->fill_char = '_';
    f->hide_char = 250;
    f->tab_count = 0;
    std::memset(f->tab_stops, 0, sizeof f->tab_stops);
    std::memset(f->key_map, 0, sizeof f->key_map);
    f->key_map_count = 3;
    f->key_map[0][0] = PC_KEY_SPACE;
    // A typed space is stored as an empty position, but the mask sees the fill character: with '_'
    // a mask must accept 95. The value is copied now, so a later change of fill_char must be
    // repeated here.
    f->key_map[0][1] = f->fill_char;
    f->key_map[1][0] = PC_KEY_PGDN;
    f->key_map[1][1] = PC_KEY_TAB;
    f->key_map[2][0] = PC_KEY_PGUP;
    f->key_map[2][1] = PC_KEY_SHIFT_TAB;
    std::memset(f->image, 0, sizeof f->image);
    for (int i = 0; i < FORM_MASK_COUNT; ++i) f->masks[i] = DEFAULT_MASKS[i];
    std::memset(f->field_map, 0, sizeof f->field_map);
    std::memset(f->exit_keys, 0, sizeof f->exit_keys);
    f->exit_key_count = 1;
    f->exit_keys[0] = PC_KEY_RETURN;
    f->exit_key = 0;
    f->error_tone = 1000;
    f->error_ticks = 2;
    f->click_tone = 0;
    f->click_ticks = 0;
    f->key_reader = read_key;
}

// Fills the image and the map and draws the field, but adds no tab stop; the program enters those
// itself, in screen order.
void form_put_field(Form* f, const char* text, int length, int row, int col, int attribute,
                    int mask) {
    if (row < 0 || row >= FORM_ROWS || col < 0 || col >= FORM_COLS || length <= 0) return;
    // A field reaching past the right edge is cut there and does not continue on the next row.
    if (length > FORM_COLS - col) length = FORM_COLS - col;
    const char* m = mask >= 1 && mask <= FORM_MASK_COUNT ? f->masks[mask - 1] : nullptr;
    bool hidden = m != nullptr && m[0] == 'N';
    bool keep = attribute < 0 || attribute >= 256;
    const uint8_t* video = video_memory();
    char shown[FORM_COLS + 1];
    bool ended = text == nullptr;
    for (int k = 0; k < length; ++k) {
        // Once the terminator is met, or when text is null, text is not read again and the
        // remaining cells get fill_char.
        uint8_t ch = ended ? 0 : static_cast<uint8_t>(text[k]);
        if (ch == 0) ended = true;
        if (ended || ch == ' ') ch = f->fill_char;
        FormCell& cell = f->image[row][col + k];
        cell.ch = ch;
        // The screen's attribute is read here, before put_string below draws over these cells.
        cell.attr = keep ? video[row * SCREEN_COLS * 2 + (col + k) * 2 + 1]
                         : static_cast<uint8_t>(attribute);
        f->field_map[row][col + k] = static_cast<uint8_t>(mask);
        shown[k] = static_cast<char>(hidden ? f->hide_char : ch);
    }
    shown[length] = '\0';
    put_string(shown, row, col, attribute);
}

void form_get_field(const Form* f, char* buffer, int length, int row, int col) {
    for (int k = 0; k < length; ++k) {
        if (!on_screen(row, col + k)) {
            buffer[k] = ' ';
            continue;
        }
        uint8_t ch = f->image[row][col + k].ch;
        // A fill character within the text cannot be told from an empty position, so it reads back
        // as a blank too.
        buffer[k] = ch == f->fill_char ? ' ' : static_cast<char>(ch);
    }
}

void form_edit(Form* f) {
    kit_state.current_form = f;
    int16_t saved_start = 0, saved_end = 0;
    get_cursor_shape(&saved_start, &saved_end);
    f->exit_key = 0;
    if (f->cursor_on)
        set_cursor_shape(f->shape.start, f->shape.end);
    else
        set_cursor_shape(20, 0);
    KeyReader reader = f->key_reader != nullptr ? f->key_reader : read_key;
    while (f->exit_key == 0) {
        set_cursor_pos(f->row, f->col);
        int key;
        // A reader returning 0 has no key yet, so it is called again until one arrives.
        while ((key = reader()) == 0) {
        }
        if (f->click_ticks != 0) beep(f->click_tone, f->click_ticks);
        // A click on a field puts the cursor there; anywhere else it is the
        // button's key.
        int click_row, click_col;
        if (mouse_click_cell(key, &click_row, &click_col) && f->cursor_on &&
            on_screen(click_row, click_col) && f->field_map[click_row][click_col] != 0) {
            f->row = static_cast<int16_t>(click_row);
            f->col = static_cast<int16_t>(click_col);
            continue;
        }
        // Translation comes before the exit test, so exit_keys must list keys as key_map delivers
        // them. An exit key also wins over its editing use: with Esc listed, it ends the editor
        // and clears nothing.
        key = translate(f, key);
        if (is_exit_key(f, key)) {
            f->exit_key = static_cast<int16_t>(key);
            break;
        }
        // The movements change row and col before they know whether they can succeed, so the old
        // position is kept for a refusal.
        int16_t row = f->row, col = f->col;
        bool done;
        if (key >= 32 && key <= 255)
            done = typed_character(f, key);
        else
            done = f->cursor_on && editing_key(f, key);
        if (!done) {
            // A refused key leaves the cursor where it was.
            f->row = row;
            f->col = col;
            error_beep(f);
        }
    }
    set_cursor_shape(saved_start, saved_end);
    kit_state.current_form = nullptr;
}
