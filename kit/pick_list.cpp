// Pick lists: drawing the framed list with its shadow and title, and the
// choice loop with arrow movement over selectable items, quick keys and
// first-letter search. Moving the highlight rewrites the two items
// concerned and nothing else.
#include "kit/pick_list.h"

#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/bytes.h"

namespace {

int item_count(const PickList* l) {
    if (l->count < 0) return 0;
    return l->count < PICK_MAX_ITEMS ? l->count : PICK_MAX_ITEMS;
}

// Characters an item occupies: width + 1, within the item's buffer.
int item_cells(const PickList* l) {
    int n = l->width + 1;
    if (n < 1) n = 1;
    return n < PICK_ITEM_SIZE - 1 ? n : PICK_ITEM_SIZE - 1;
}

bool selectable(const PickList* l, int i) {
    return l->allow_all || l->item_type[i] < PICK_DIM;
}

// The character at the item's quick-key position, or -1 when it has none.
int quick_char(const PickList* l, int i) {
    int pos = l->quick_pos[i];
    if (pos == PICK_NO_QUICK_KEY || pos < 0 || pos >= PICK_ITEM_SIZE - 1) return -1;
    if (static_cast<int>(strnlen(l->items[i], PICK_ITEM_SIZE)) <= pos) return -1;
    return static_cast<uint8_t>(l->items[i][pos]);
}

bool single_frame(const PickList* l) {
    return l->frame == FRAME_SINGLE;
}

// The item text as drawn: at least width + 1 characters, blank filled.
void write_item_text(const PickList* l, int i, int attribute) {
    char text[PICK_ITEM_SIZE];
    std::memcpy(text, l->items[i], PICK_ITEM_SIZE - 1);
    text[PICK_ITEM_SIZE - 1] = '\0';
    int n = static_cast<int>(std::strlen(text));
    int cells = item_cells(l);
    if (n < cells) {
        std::memset(text + n, ' ', static_cast<size_t>(cells - n));
        text[cells] = '\0';
    }
    put_string(text, l->top + 1 + i, l->left + 1, attribute);
}

void draw_separator(const PickList* l, int i, int attribute) {
    int row = l->top + 1 + i;
    int cells = item_cells(l);
    put_char(single_frame(l) ? 195 : 199, row, l->left, l->frame_attr);
    put_char(single_frame(l) ? 180 : 182, row, l->left + cells + 1, l->frame_attr);
    for (int c = 0; c < cells; ++c) put_char(196, row, l->left + 1 + c, attribute);
}

// One item in its own colours, or highlighted.
void draw_item(const PickList* l, int i, bool highlighted) {
    int type = l->item_type[i];
    if (type >= PICK_SEPARATOR) {
        if (l->width > 0) draw_separator(l, i, highlighted ? l->highlight_attr : l->frame_attr);
        return;
    }
    int attribute = highlighted ? l->highlight_attr : type == PICK_DIM ? l->dim_attr : l->item_attr;
    write_item_text(l, i, attribute);
    int q = quick_char(l, i);
    if (!highlighted && q >= 0)
        put_char(q, l->top + 1 + i, l->left + 1 + l->quick_pos[i], l->quick_attr);
}

struct Rect {
    int top, left, bottom, right;
};

// The rectangle a list and its shadow cover.
Rect covered(const PickList* l) {
    switch (l->shadow) {
        case 1:
            return {l->top, l->left - 1, l->bottom + 1, l->right};
        case 2:
            return {l->top, l->left, l->bottom + 1, l->right + 1};
        default:
            return {l->top, l->left, l->bottom, l->right};
    }
}

// The save buffer holds 4000 bytes, a whole screen; a rectangle reaching
// past the screen is cut to it so that it always fits.
Rect clipped(Rect r) {
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > SCREEN_ROWS - 1) r.bottom = SCREEN_ROWS - 1;
    if (r.right > SCREEN_COLS - 1) r.right = SCREEN_COLS - 1;
    return r;
}

bool valid(Rect r) {
    return r.bottom >= r.top && r.right >= r.left;
}

void move_highlight(PickList* l, bool* moved) {
    int16_t& shown = kit_state.shown;
    if (l->current == shown) return;
    if (shown >= 0 && shown < item_count(l)) draw_item(l, shown, false);
    draw_item(l, l->current, true);
    shown = l->current;
    *moved = true;
}

// Steps to the next (+1) or previous (-1) selectable item, wrapping; with
// none selectable `current` stays.
void step(PickList* l, int direction, bool* moved) {
    int n = item_count(l);
    if (n == 0) return;
    int i = l->current;
    for (int tries = 0; tries < n; ++tries) {
        i = (i + direction + n) % n;
        if (selectable(l, i)) {
            l->current = static_cast<int16_t>(i);
            move_highlight(l, moved);
            return;
        }
    }
}

int first_letter(const PickList* l, int i) {
    const char* p = l->items[i];
    while (*p == ' ') ++p;
    return ascii_upper(static_cast<uint8_t>(*p));
}

// Quick keys first, then first letters; may end the choice.
void quick_search(PickList* l, int key, bool* moved, bool* ended) {
    if (key <= 0 || key > 255) return;
    key = ascii_upper(key);
    int n = item_count(l);
    for (int i = 0; i < n; ++i) {
        if (ascii_upper(quick_char(l, i)) != key) continue;
        if (l->select_on_quick) {
            l->current = static_cast<int16_t>(i);
            move_highlight(l, moved);
            l->exit_key = PICK_QUICK_EXIT;
            *ended = true;
            return;
        }
        if (i == l->current) continue;
        l->current = static_cast<int16_t>(i);
        move_highlight(l, moved);
        return;
    }
    for (int k = 1; k < n; ++k) {
        int i = (l->current + k) % n;
        if (selectable(l, i) && first_letter(l, i) == key) {
            l->current = static_cast<int16_t>(i);
            move_highlight(l, moved);
            return;
        }
    }
}

// The item a click on (row, col) is on: its row, between the frame's sides
// (or over the item's text when the list is wider than its frame); -1 for
// none.
int clicked_item(const PickList* l, int row, int col) {
    int i = row - (l->top + 1);
    if (i < 0 || i >= item_count(l)) return -1;
    int last = l->right - 1 > l->left + item_cells(l) ? l->right - 1 : l->left + item_cells(l);
    return col >= l->left + 1 && col <= last ? i : -1;
}

// A click on an item highlights it; in a list where a quick key chooses, the
// click chooses it too, as the button's key (Return) would. True when the
// click is done with; false when its key goes on as the button's key.
bool click_on_item(PickList* l, int i, bool* moved) {
    if (!selectable(l, i)) return true;  // shown, but not to be chosen: it beeps
    l->current = static_cast<int16_t>(i);
    move_highlight(l, moved);
    *moved = true;
    return !l->select_on_quick;
}

int translate(const PickList* l, int key) {
    int count = l->key_map_count < PICK_MAX_KEY_MAP ? l->key_map_count : PICK_MAX_KEY_MAP;
    for (int i = 0; i < count; ++i)
        if (l->key_map[i][0] == key) return l->key_map[i][1];
    return key;
}

bool is_exit_key(const PickList* l, int key) {
    int count = l->exit_key_count < PICK_MAX_EXIT_KEYS ? l->exit_key_count : PICK_MAX_EXIT_KEYS;
    for (int i = 0; i < count; ++i)
        if (l->exit_keys[i] == key) return true;
    return false;
}

}  // namespace

void pick_list_init(PickList* l) {
    std::memset(l->title, 0, sizeof l->title);
    std::memset(l->items, 0, sizeof l->items);
    for (int i = 0; i < PICK_MAX_ITEMS; ++i) {
        l->item_type[i] = 0;
        l->quick_pos[i] = PICK_NO_QUICK_KEY;
    }
    l->top = l->left = l->bottom = l->right = 0;
    l->frame = FRAME_DOUBLE;
    l->count = 0;
    l->current = 0;
    l->frame_attr = l->shadow_attr = l->highlight_attr = l->item_attr = 7;
    l->title_attr = l->quick_attr = l->dim_attr = 7;
    l->allow_all = 0;
    l->width = 0;
    l->save_under = 0;
    l->shadow = 0;
    l->shadow_char = ' ';
    l->draw_on_entry = 1;
    l->select_on_quick = 1;
    std::memset(l->key_map, 0, sizeof l->key_map);
    const int16_t defaults[4][2] = {{PC_KEY_SPACE, PC_KEY_DOWN},
                                    {PC_KEY_RIGHT, PC_KEY_DOWN},
                                    {PC_KEY_BACKSPACE, PC_KEY_UP},
                                    {PC_KEY_LEFT, PC_KEY_UP}};
    l->key_map_count = 4;
    std::memcpy(l->key_map, defaults, sizeof defaults);
    std::memset(l->exit_keys, 0, sizeof l->exit_keys);
    l->exit_key_count = 2;
    l->exit_keys[0] = PC_KEY_RETURN;
    l->exit_keys[1] = PC_KEY_ESC;
    l->exit_key = 0;
    l->error_tone = 1000;
    l->error_ticks = 2;
    l->click_tone = 0;
    l->click_ticks = 0;
    l->key_reader = read_key;
}

void pick_list_draw(PickList* l) {
    Rect save = clipped(covered(l));
    if (l->save_under && valid(save))
        save_area(save.top, save.left, save.bottom, save.right, l->save_buffer);
    bool boxed = l->shadow == 1 || l->shadow == 2 || l->frame != 0;
    if (boxed) screen_off();
    if (l->shadow == 1)
        draw_box(l->top + 1, l->left - 1, l->bottom + 1, l->right - 1, l->shadow_char,
                 l->shadow_attr);
    else if (l->shadow == 2)
        draw_box(l->top + 1, l->left + 1, l->bottom + 1, l->right + 1, l->shadow_char,
                 l->shadow_attr);
    if (boxed) draw_box(l->top, l->left, l->bottom, l->right, l->frame, l->frame_attr);

    int length = static_cast<int>(strnlen(l->title, PICK_TITLE_SIZE - 1));
    if (length > 0) {
        char title[PICK_TITLE_SIZE];
        std::memcpy(title, l->title, static_cast<size_t>(length));
        title[length] = '\0';
        int c = (l->right - length - l->left - 3) / 2;
        int cap_left = l->frame == FRAME_SINGLE ? 180 : l->frame == FRAME_DOUBLE ? 181 : 0;
        int cap_right = l->frame == FRAME_SINGLE ? 195 : l->frame == FRAME_DOUBLE ? 198 : 0;
        if (cap_left != 0) {
            put_char(cap_left, l->top, l->left + c, l->frame_attr);
            put_char(cap_right, l->top, l->left + c + length + 3, l->frame_attr);
        }
        put_char(' ', l->top, l->left + c + 1, l->item_attr);
        put_string(title, l->top, l->left + c + 2, l->title_attr);
        put_char(' ', l->top, l->left + c + 2 + length, l->item_attr);
    }

    int n = item_count(l);
    int cells = item_cells(l);
    for (int i = 0; i < n; ++i) {
        char* text = l->items[i];
        text[PICK_ITEM_SIZE - 1] = '\0';
        if (l->item_type[i] >= PICK_SEPARATOR) {
            if (l->width <= 0) continue;
            std::memset(text, 196, static_cast<size_t>(cells));
            text[cells] = '\0';
        } else {
            int have = static_cast<int>(std::strlen(text));
            if (have < cells) {
                std::memset(text + have, ' ', static_cast<size_t>(cells - have));
                text[cells] = '\0';
            }
        }
        draw_item(l, i, i == l->current);
    }
    screen_on();
}

void pick_list_run(PickList* l) {
    kit_state.current_list = l;
    cursor_push();
    if (l->current >= item_count(l) || l->current < 0) l->current = 0;
    kit_state.shown = l->current;
    l->exit_key = 0;
    if (l->draw_on_entry) pick_list_draw(l);
    KeyReader reader = l->key_reader != nullptr ? l->key_reader : read_key;
    bool ended = false;
    while (!ended) {
        bool moved = false;
        int key;
        while ((key = reader()) == 0) {
        }
        if (l->click_ticks != 0) beep(l->click_tone, l->click_ticks);
        int click_row, click_col;
        if (mouse_click_cell(key, &click_row, &click_col)) {
            int i = clicked_item(l, click_row, click_col);
            if (i >= 0 && click_on_item(l, i, &moved)) {
                if (!moved) beep(l->error_tone, l->error_ticks);
                continue;
            }
        }
        key = translate(l, key);
        if (is_exit_key(l, key)) {
            l->exit_key = static_cast<int16_t>(key);
            break;
        }
        if (key == PC_KEY_UP)
            step(l, -1, &moved);
        else if (key == PC_KEY_DOWN)
            step(l, +1, &moved);
        else
            quick_search(l, key, &moved, &ended);
        if (!moved && !ended) beep(l->error_tone, l->error_ticks);
    }
    Rect save = clipped(covered(l));
    if (l->save_under && valid(save))
        restore_area(save.top, save.left, save.bottom, save.right, l->save_buffer);
    cursor_pop();
    kit_state.current_list = nullptr;
}
