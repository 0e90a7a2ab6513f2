// Start-up, main screen, command loop, help and messages of the menu
// editor. The commands themselves live in items.cpp, settings.cpp and
// files.cpp; this module holds what they share: the screen that shows the
// menu as the menu program will, the key reader that keeps the clock line
// running and turns F1 into help, and the two ways of telling the user that
// something went wrong (in the open window or on the status line).
#include "editor/editor.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kit/datetime.h"
#include "kit/keyboard.h"
#include "kit/pick_list.h"
#include "kit/video.h"
#include "kit/viewer.h"
#include "kit/window.h"

namespace {

// The key readers are handed to the form, pick list and viewer as plain functions without an
// argument, so they reach the editor's state through this pointer. editor_init sets it and
// editor_main clears it; while it is null, F1 comes back as an ordinary key and no clock is drawn.
EditorState* g_editor = nullptr;

constexpr int BANNER_TICKS = 27;  // about a second and a half

// Frame and line characters (code page 437).
constexpr int SINGLE_HORIZONTAL = 0xC4;
constexpr int DOUBLE_HORIZONTAL = 0xCD;
constexpr int VERTICAL = 0xB3;
constexpr int FOOT = 0xCF;

// The position in this table is also the help topic less one: Alt-P stands at index 9, so
// help_screen asks for topic 10. HELP_LINES lists its texts in the same order, and COMMANDS needs
// an entry for every key here, since setup_pick_list makes each one end the pick list.
constexpr int COMMAND_KEYS[EDITOR_COMMANDS] = {
    PC_KEY_ALT_A,   EDIT_KEY_ALT_E, EDIT_KEY_ALT_D, EDIT_KEY_ALT_R, EDIT_KEY_ALT_H, EDIT_KEY_ALT_I,
    EDIT_KEY_ALT_C, EDIT_KEY_ALT_L, EDIT_KEY_ALT_S, EDIT_KEY_ALT_P, PC_KEY_ALT_X,   EDIT_KEY_ALT_T};

// Return on an item is one of the pick list's exit keys. It needs a handler of its own, or the
// command loop would only beep.
void refuse_return(EditorState* state) {
    show_message(state, "Cannot Execute Program From Menu Editor");
}

// The commands of the main screen: key, EditMode, handler.
struct EditorCommand {
    int key;
    int mode;
    void (*run)(EditorState*);
};
// The command loop takes the first entry whose key matches, so a key may stand here only once. The
// mode is in force while the handler runs and decides which topic F1 opens and where show_message
// writes.
constexpr EditorCommand COMMANDS[] = {
    {PC_KEY_ALT_A, MODE_ADD, add_item},
    {EDIT_KEY_ALT_E, MODE_EDIT, edit_item},
    {EDIT_KEY_ALT_D, MODE_DELETE, delete_item},
    {EDIT_KEY_ALT_R, MODE_REORDER, reorder_items},
    {EDIT_KEY_ALT_H, MODE_HEADING, edit_heading},
    {EDIT_KEY_ALT_I, MODE_HELP_FILE, edit_help_file_name},
    {EDIT_KEY_ALT_C, MODE_COLORS, set_colors},
    {EDIT_KEY_ALT_L, MODE_LOAD, load_menu},
    {EDIT_KEY_ALT_S, MODE_SAVE, save_menu},
    {EDIT_KEY_ALT_P, MODE_PRINT, print_command},
    {PC_KEY_ALT_X, MODE_EXIT, exit_editor},
    {EDIT_KEY_ALT_T, MODE_ITEM_HELP, edit_item_help},
    {PC_KEY_RETURN, MODE_MAIN, refuse_return},
};

constexpr const char* HELP_LINES[EDITOR_COMMANDS] = {
    "ALT A - Add Item",     "ALT E - Edit Item",        "ALT D - Delete Item",
    "ALT R - Reorder Item", "ALT H - Edit Heading",     "ALT I - Edit Help File Name",
    "ALT C - Set Colors",   "ALT L - Load Menu",        "ALT S - Save Menu",
    "ALT P - Print Menu",   "ALT X - Exit Menu Editor", "ALT T - Edit Item Help Text"};

void draw_heading_line(const EditorState* state, int line) {
    char text[HEADING_SIZE];
    int n = static_cast<int>(
        std::strlen(field_text(text, state->menu.header.heading[line], HEADING_SIZE - 1)));
    // Rounding up from 81 centres the text on 80 columns: 11 characters start at column 35,
    // leaving 35 cells on the left and 34 on the right, and 80 characters start at column 0. An
    // empty heading line draws nothing.
    if (n > 0) put_string(text, line + 1, (81 - n) / 2, state->menu.header.heading_color);
}

// Builds the list afresh from the menu header and items. It runs at the end of every
// redraw_screen, so whatever must survive a redraw belongs in EditorState and not in the pick
// list. Nothing is drawn here; the command loop runs the list.
void setup_pick_list(EditorState* state) {
    const MenuHeader& h = state->menu.header;
    PickList* p = &state->pick;
    pick_list_init(p);
    int count = h.item_count;
    for (int i = 0; i < count; ++i) {
        const MenuItem& item = state->menu.items[i];
        field_text(p->items[i], item.description, ITEM_TEXT_SIZE - 1);
        p->item_type[i] = item.item_type;
        bool has_quick = item.item_type == ITEM_COMMAND || item.item_type == ITEM_MENU;
        // Only command and menu items have a quick key. A position of 128 or more counts as none.
        p->quick_pos[i] = has_quick && item.quick_key_pos < 128 ? item.quick_key_pos : NO_QUICK_KEY;
    }
    p->count = count;
    // current_item counts from 1, the pick list from 0; editor_command_loop converts back after
    // each run.
    p->current = state->current_item - 1;
    // The frame takes one row above and one below the items. With 16 items top is 4 and bottom is
    // 21, which leaves rows 5 to 20 for the list.
    p->top = (25 - count) / 2;
    p->bottom = p->top + count + 1;
    // For an item width of 15 the left edge is (78 - 15) / 2 = 31 and the right edge 47, so
    // columns 32 to 46 hold exactly 15 characters.
    p->left = (78 - h.item_width) / 2;
    // The list draws one cell of every item even when all descriptions are
    // empty; the box holds it instead of the item landing on its edge.
    p->right = p->left + (h.item_width > 0 ? h.item_width : 1) + 1;
    if (h.box_visible != 0 && h.item_width > 0) p->width = h.item_width - 1;
    p->frame = FRAME_SINGLE;
    p->shadow = 1;
    p->frame_attr = h.inner_frame_color;
    p->shadow_attr = h.shadow_color;
    p->highlight_attr = h.selected_color;
    p->item_attr = h.unselected_color;
    p->title_attr = 0;
    p->quick_attr = h.quick_key_color;
    p->dim_attr = h.comment_color;
    p->allow_all = 1;
    p->select_on_quick = 0;
    p->key_reader = editor_key_reader;
    p->exit_key_count = 0;
    p->exit_keys[p->exit_key_count++] = PC_KEY_RETURN;
    for (int key : COMMAND_KEYS) p->exit_keys[p->exit_key_count++] = key;
    p->exit_key = 0;
}

void read_editor_config(EditorState* state) {
    state->config = read_config_or_default(EDITOR_CONFIG_FILE);
}

void show_banner(const EditorState* state) {
    clear_screen(0, 0);
    put_string("TAVOEDIT (R)", 11, 32, state->colors.banner_name);
    put_string("Version 1.00", 14, 32, state->colors.banner_version);
    put_string("Copyright (C) The TAVOMENU Authors", 18, 22, 0x02);
    put_string("All Rights Reserved", 20, 29, 0x02);
    screen_on();
}

// The cursor_pop here matches the cursor_push in editor_start, so this must run once per start:
// from editor_start when the user leaves the load window, otherwise from editor_finish.
void end_screen() {
    clear_screen(7, 0);
    set_cursor_pos(0, 0, 0);
    cursor_pop();
    screen_on();
}

}  // namespace

// The values are matched to the fields of WindowColors by position alone, so a change in the order
// of those fields must be made in both rows here.
WindowColors window_colors(bool monochrome) {
    if (monochrome) return {0x02, 0x0A, 0x0A, 0x02, 0x0A, 0x8A, 0x0A, 0x0A, 0x02};
    return {0x1C, 0x1E, 0x1A, 0x1E, 0x1F, 0x9E, 0x1B, 0x0F, 0x0C};
}

void put_repeated(int ch, int count, int row, int col, int attribute) {
    for (int i = 0; i < count; ++i) put_char(ch, row, col + i, attribute);
}

// Empties the form for the next window but keeps what editor_init set up for good: the fill
// character, masks, key map and key reader.
void clear_form_fields(Form* form) {
    std::memset(form->field_map, 0, sizeof form->field_map);
    std::memset(form->image, 0, sizeof form->image);
    form->tab_count = 0;
}

// Turns a fixed-size field, which need not end in a zero, into a C string. `out` needs room for
// size + 1 bytes, which is why callers pass their buffer's size less one. The result is `out`
// itself, so the call can stand inside an expression.
const char* field_text(char* out, const char* field, int size) {
    int n = field_length(field, size);
    std::memcpy(out, field, n);
    out[n] = '\0';
    return out;
}

// `text` must have room for length + 1 bytes, because the terminator goes to text[length] before
// trimming. With a length of 10 and "PW42" typed, 4 characters remain and the 7 bytes from index 4
// to 10 are set to zero.
void copy_field_text(Form* form, char* text, int length, int row, int col) {
    form_get_field(form, text, length, row, col);
    text[length] = '\0';
    trim_right(text);
    // What follows the text is zero, as in a file the editor writes fresh,
    // so that a window left with Return changes no byte of an unchanged text.
    size_t n = std::strlen(text);
    std::memset(text + n, 0, static_cast<size_t>(length) + 1 - n);
}

namespace {

// The viewer takes key 1 as an order to leave at once without restoring the
// screen (a program's idle logoff). The editor has no such order, and a
// Ctrl-A typed while help is shown must not leave the help page on the
// screen, so the viewer gets it as a key it refuses like any other.
constexpr int EDIT_KEY_REFUSED = 0x1FF;

int editor_viewer_key_reader() {
    int key = editor_key_reader();
    return key == 1 ? EDIT_KEY_REFUSED : key;
}

}  // namespace

int editor_wait_key() {
    int key;
    while ((key = editor_key_reader()) == 0) {
    }
    return key;
}

// Waits for a key and never returns 0. Idle passes keep the clock running, and F1 is dealt with
// here and not passed on, so every window that reads through this function gets both without code
// of its own.
int editor_key_reader() {
    EditorState* state = g_editor;
    for (;;) {
        int key = read_key();
        if (key == 0) {
            // The flag is zero until the first redraw_screen, which keeps the clock off the banner
            // and the first load window.
            if (state != nullptr && state->date_line_shown) refresh_date_time(&state->clock);
            continue;
        }
        // The help functions read their own keys through this reader. They set f1_disabled first,
        // so F1 pressed inside help is returned as a plain key and does not open help within help.
        if (key == PC_KEY_F1 && state != nullptr && !state->f1_disabled) {
            mouse_init(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
            // Outside the main screen the mode number is passed on as the topic number, so the
            // EditMode values have to agree with the topics in the help file.
            if (state->edit_mode == MODE_MAIN)
                help_screen(state);
            else
                show_help_topic(state, state->edit_mode);
            mouse_resume();
            continue;
        }
        return key;
    }
}

// Shows the text with the Esc hint and blocks until Esc is pressed; other keys beep. The message
// goes into the open window for the add, edit and colour commands, and otherwise on the status
// line, also while the command list of the help is open.
void show_message(EditorState* state, const char* text) {
    cursor_push();
    error_beep();
    std::snprintf(state->message, sizeof state->message, "%s%s", text, ESC_TO_CONTINUE);
    int length = static_cast<int>(std::strlen(state->message));
    int col = (81 - length) / 2;
    const MenuHeader& h = state->menu.header;
    int mode = state->edit_mode;
    bool in_window = (mode == MODE_ADD || mode == MODE_EDIT || mode == MODE_COLORS) &&
                     !state->help_open && state->window_open;
    int row = mode == MODE_COLORS ? 20 : 2;
    if (in_window) {
        put_string(state->message, row, col, state->colors.error);
    } else {
        // The message needs the whole status line, including the clock's part. The two joints of
        // the divider at column 67 are therefore drawn over with plain frame characters, and 76
        // blanks clear columns 3 to 78. The saved area covers all of this, so one restore brings
        // it back.
        save_area(22, 3, 24, 78, state->message_save);
        put_char(SINGLE_HORIZONTAL, 22, 67, h.outer_frame_color);
        put_char(DOUBLE_HORIZONTAL, 24, 67, h.outer_frame_color);
        put_repeated(' ', 76, 23, 3, h.message_color);
        put_string(state->message, 23, col, h.message_color);
    }
    mouse_init(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
    while (editor_wait_key() != PC_KEY_ESC) error_beep();
    // Inside a window nothing was saved; the message is wiped with 50 blanks from its first
    // column. A message shown there must not exceed 50 characters, the Esc hint included.
    if (in_window)
        put_repeated(' ', 50, row, col, state->colors.error);
    else
        restore_area(22, 3, 24, 78, state->message_save);
    cursor_pop();
    mouse_init(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
    // While F1 is disabled the message may come from within help, and then the F1 branch of
    // editor_key_reader calls mouse_resume itself once help is closed.
    if (!state->f1_disabled) mouse_resume();
}

// Reads io_operation and io_status, which the caller must set first. Load and save errors are
// written into the file window without waiting for a key; the others go through show_message and
// wait for Esc.
void report_error(EditorState* state) {
    char text[64];
    // This text stays when no pair below matches. Operation and status are printed without a gap:
    // operation 3, status 4 and system error 5 give "Unknown Error: 34-5".
    std::snprintf(text, sizeof text, "Unknown Error: %d%d-%d", state->io_operation,
                  state->io_status, state->system_error);
    int op = state->io_operation;
    int status = state->io_status;
    if (op == OP_LOAD && status == IO_OPEN_ERROR) std::strcpy(text, "Error Opening Menu File");
    if (op == OP_LOAD && status == IO_READ_ERROR) std::strcpy(text, "Error Reading Menu File");
    // The blanks bring this text to 23 characters, the length of the other load and save texts, so
    // that it fully covers one of them left at the same place.
    if (op == OP_LOAD && status == IO_INVALID) std::strcpy(text, "Invalid Menu File      ");
    if (op == OP_SAVE && status == IO_OPEN_ERROR) std::strcpy(text, "Error Opening Menu File");
    if (op == OP_SAVE && (status == IO_HEADER_WRITE_ERROR || status == IO_ITEM_WRITE_ERROR))
        std::strcpy(text, "Error Writing Menu File");
    if (op == OP_HELP && status == 1) std::strcpy(text, "Sorry, Help Is Not Available");
    if (op == OP_HELP && status == 2) std::strcpy(text, "Error Reading Help File");
    if (op == OP_PRINT && status == PRINT_PRINTER_ERROR) std::strcpy(text, "Printer Not Ready");
    if (op == OP_LOAD || op == OP_SAVE) {
        error_beep();
        put_string(text, 5, 28, state->colors.error);
    } else {
        show_message(state, text);
    }
}

void show_help_topic(EditorState* state, int topic) {
    state->io_operation = OP_HELP;
    // The old value is put back at the end and not simply cleared, because help_screen calls this
    // with F1 already disabled and must find it so afterwards.
    bool was_disabled = state->f1_disabled;
    state->f1_disabled = true;
    // A topic outside 1 to 29 never reaches the viewer and is reported with this status as "Error
    // Reading Help File".
    int status = 2;
    if (topic >= 1 && topic <= 29) {
        const MenuHeader& h = state->menu.header;
        status = view_text_file(EDITOR_HELP_FILE, topic, h.message_color, h.outer_frame_color,
                                h.message_color);
    }
    if (status != 0) {
        state->io_status = status;
        report_error(state);
    }
    state->f1_disabled = was_disabled;
}

void help_screen(EditorState* state) {
    const WindowColors& c = state->colors;
    bool was_disabled = state->f1_disabled;
    state->f1_disabled = true;
    state->help_open = true;
    screen_off();
    // One row more than the eleven commands of old, for the item help.
    save_area(4, 24, 21, 54, state->help_save);
    draw_box(4, 24, 21, 54, FRAME_DOUBLE, c.frame);
    for (int row : {6, 19}) {
        put_char(0xC7, row, 24, c.frame);
        put_repeated(SINGLE_HORIZONTAL, 29, row, 25, c.frame);
        put_char(0xB6, row, 54, c.frame);
    }
    put_string("T A V O E D I T   H E L P", 5, 27, c.title);
    // The twelve lines fill rows 7 to 18 exactly, between the rules at rows 6 and 19. One more
    // command needs a taller box, with the save and restore areas changed to match.
    for (int i = 0; i < EDITOR_COMMANDS; ++i) put_string(HELP_LINES[i], 7 + i, 26, c.label);
    put_string("Esc - Exit", 20, 35, c.key_legend);
    screen_on();
    // A command key opens its topic and then returns to this list; only Esc closes it.
    for (;;) {
        int key = editor_wait_key();
        if (key == PC_KEY_ESC) break;
        int topic = 0;
        for (int i = 0; i < EDITOR_COMMANDS; ++i)
            if (COMMAND_KEYS[i] == key) topic = i + 1;
        if (topic != 0)
            show_help_topic(state, topic);
        else
            error_beep();
    }
    restore_area(4, 24, 21, 54, state->help_save);
    state->help_open = false;
    state->f1_disabled = was_disabled;
}

void exit_editor(EditorState* state) {
    const WindowColors& c = state->colors;
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
    screen_off();
    // The saved area is that of the wider box. The narrow one, columns 30 to 50, lies within it,
    // so the single restore below serves both questions.
    save_area(1, 18, 3, 63, state->question_save);
    if (state->changed) {
        draw_box(1, 18, 3, 63, FRAME_DOUBLE, c.frame);
        put_string("Changes Have Been Made - Exit Menu Editor?", 2, 20, c.title);
    } else {
        draw_box(1, 30, 3, 50, FRAME_DOUBLE, c.frame);
        put_string("Exit Menu Editor?", 2, 32, c.title);
    }
    screen_on();
    for (;;) {
        int key = editor_wait_key();
        if (key == 'y' || key == 'Y') {
            // The question is left on the screen, since the command loop ends after this handler
            // and editor_finish clears everything.
            state->running = false;
            return;
        }
        if (key == 'n' || key == 'N' || key == PC_KEY_ESC) break;
        error_beep();
    }
    restore_area(1, 18, 3, 63, state->question_save);
}

// Draws the main screen from the menu in memory: frame, clock, headings and status line, and then
// prepares the pick list. The box with the items appears only when the command loop runs the list.
void redraw_screen(EditorState* state) {
    if (state->config.logon_mode == 'X') read_editor_config(state);
    state->clock.date_text[0] = '\0';
    state->clock.time_text[0] = '\0';
    clear_screen(0, 0);
    screen_off();
    MenuHeader& h = state->menu.header;
    // This has to come before setup_pick_list, which takes the item width and the descriptions
    // from the menu. It works on the loaded menu itself, so the adjusted descriptions are also
    // what a later save writes.
    normalise_descriptions(&h, state->menu.items);
    draw_box(0, 0, 24, 79, FRAME_DOUBLE, h.outer_frame_color);
    put_char(0xC7, 22, 0, h.outer_frame_color);
    // The status line's upper rule runs over columns 1 to 66, the divider stands at 67, and the
    // clock's part takes 68 to 78.
    put_repeated(SINGLE_HORIZONTAL, 66, 22, 1, h.outer_frame_color);
    put_char(0xC2, 22, 67, h.outer_frame_color);
    put_repeated(SINGLE_HORIZONTAL, 11, 22, 68, h.outer_frame_color);
    put_char(0xB6, 22, 79, h.outer_frame_color);
    put_char(VERTICAL, 23, 67, h.outer_frame_color);
    put_char(FOOT, 24, 67, h.outer_frame_color);
    // Kept in the state because editor_key_reader checks it on every idle pass.
    state->date_line_shown = !status_line_hidden(h.status_color);
    state->clock.date_style = state->config.date_style;
    state->clock.time_style = state->config.time_style;
    state->clock.status_color = h.status_color;
    state->clock.outer_frame_color = h.outer_frame_color;
    if (state->date_line_shown &&
        (state->config.date_style != '0' || state->config.time_style != '0'))
        refresh_date_time(&state->clock);
    for (int line = 0; line < HEADING_LINES; ++line) draw_heading_line(state, line);
    put_string("Menu Editor Program v1.00", 23, 23, h.message_color);
    put_string("F1 - Help", 23, 69, h.message_color);
    setup_pick_list(state);
}

// Must run before any other editor function. It wipes the whole state and then hands out its
// address, through g_editor and to the critical error trap, so the state must not be moved while
// the editor runs.
void editor_init(EditorState* state) {
    std::memset(state, 0, sizeof *state);
    g_editor = state;
    break_off();
    trap_critical_errors(&state->printer_error);
    Form* f = &state->form;
    // Every text of a menu may hold underscores (file names, commands), and
    // with '_' as the fill character they would come back as blanks: an
    // empty place is a blank.
    f->fill_char = ' ';
    form_init(f);
    // Passwords, rights and drives hold letters, digits and "*" only; with a
    // blank fill the space key blanks a place there, and '_' is no such
    // character.
    f->masks[16] = "U 032 42 48-57 65-90";
    f->masks[18] = "N U 032 48-57 65-90";
    // Each pair is a key and the key put in its place. Esc becomes EDIT_KEY_FORM_ESC, which leaves
    // PC_KEY_ESC free for Ctrl-End. The pairs are added after form_init, behind any entries
    // already counted in key_map_count.
    const int pairs[3][2] = {
        {PC_KEY_F10, EDIT_KEY_F9}, {PC_KEY_ESC, EDIT_KEY_FORM_ESC}, {PC_KEY_CTRL_END, PC_KEY_ESC}};
    for (const auto& pair : pairs) {
        f->key_map[f->key_map_count][0] = static_cast<int16_t>(pair[0]);
        f->key_map[f->key_map_count][1] = static_cast<int16_t>(pair[1]);
        ++f->key_map_count;
    }
    f->key_reader = editor_key_reader;
    pick_list_init(&state->pick);
    state->pick.key_reader = editor_key_reader;
    viewer_key_reader = editor_viewer_key_reader;

    std::strcpy(state->form_feed, "\f\n");
    std::strcpy(state->emphasis_on, "\x1bG");
    std::strcpy(state->emphasis_off, "\x1bH");

    // The configuration is read at the first redraw; 'X' marks it unread.
    state->config.date_style = '0';
    state->config.time_style = '0';
    state->config.logon_mode = 'X';
    state->colors = window_colors(get_video_mode() == 7);
}

// Returns true with a menu loaded and the main screen drawn. It returns false when the user leaves
// the load window, and the screen has then already been given back, so editor_finish must not
// follow.
bool editor_start(EditorState* state, int argc, const char* const* argv) {
    editor_init(state);
    cursor_push();
    show_banner(state);
    wait_ticks(BANNER_TICKS);

    std::strcpy(state->menu_file_name, DEFAULT_MENU);
    // Exactly one argument counts as a menu name. With none or with several the load window opens
    // with the default name.
    state->have_argument = argc == 2;
    // A name longer than a menu file name can be is not cut down to
    // another file's name: it simply cannot be opened.
    bool argument_too_long = false;
    if (state->have_argument) {
        std::strncpy(state->argument, argv[1], MENU_NAME_MAX);
        state->argument[MENU_NAME_MAX] = '\0';
        argument_too_long = std::strlen(argv[1]) > static_cast<size_t>(MENU_NAME_MAX);
    }
    // Help pages take their colours from the menu header, which is still zero here, so F1 stays
    // off until a menu is loaded.
    state->f1_disabled = true;
    bool argument_tried = false;
    for (;;) {
        if (state->have_argument && !argument_tried) {
            argument_tried = true;
            std::strcpy(state->menu_file_name, state->argument);
            int status = argument_too_long ? IO_OPEN_ERROR
                                           : read_menu_file(state->menu_file_name,
                                                            &state->menu.header, state->menu.items);
            if (status == IO_OK) {
                help_follow_menu_file(state);
                state->current_item = 1;
                redraw_screen(state);
                break;
            }
            // A failed argument is tried only once. The error is left pending in the state, and
            // the next pass opens the load window with the failed name still in menu_file_name.
            state->io_operation = OP_LOAD;
            state->io_status = status;
            state->load_error_pending = true;
            continue;
        }
        state->edit_mode = MODE_LOAD;
        // Nothing is read after this call: the menu must be in memory by the time the window
        // returns PC_KEY_RETURN. Any other key ends the program.
        int key = menu_window(state, "Load");
        state->edit_mode = MODE_MAIN;
        if (key != PC_KEY_RETURN) {
            end_screen();
            return false;
        }
        state->current_item = 1;
        redraw_screen(state);
        break;
    }
    state->f1_disabled = false;
    return true;
}

void editor_command_loop(EditorState* state) {
    state->running = true;
    while (state->running) {
        // Worked out anew on each pass, because a command may have added, deleted or loaded items.
        // With fewer than two items the mouse gets no up and down keys.
        bool several = state->menu.header.item_count >= 2;
        mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, several ? PC_KEY_DOWN : 0,
                    several ? PC_KEY_UP : 0, 1, 5);
        pick_list_run(&state->pick);
        // Must precede the handler, which finds the chosen item through current_item.
        state->current_item = state->pick.current + 1;
        state->key_not_handled = true;
        for (const EditorCommand& command : COMMANDS) {
            if (command.key != state->pick.exit_key) continue;
            // Cleared before the handler runs, so a handler can set it again to have the loop
            // beep.
            state->key_not_handled = false;
            state->edit_mode = command.mode;
            command.run(state);
            state->edit_mode = MODE_MAIN;
            break;
        }
        if (state->key_not_handled) error_beep();
    }
}

void editor_finish(EditorState* state) {
    (void)state;
    end_screen();
}

int editor_main(EditorState* state, int argc, const char* const* argv) {
    if (editor_start(state, argc, argv)) {
        editor_command_loop(state);
        editor_finish(state);
    }
    // Cleared on both paths, so that a key read after the editor has ended does not touch its
    // state. The result is 0 even when no menu was loaded.
    g_editor = nullptr;
    return 0;
}
