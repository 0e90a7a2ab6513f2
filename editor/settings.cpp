// The menu-wide settings of the editor: the three heading lines, the name
// of the menu's info/help file, and the colours. The colours are shown to
// the user as seventeen settings (a foreground 0..31 with blinking as the
// upper half, or a background 0..7) and stored as eleven attribute bytes
// and the box_visible flag; split_color and join_color convert between the
// two, and the printout names the settings the same way.
#include <cstring>
#include <initializer_list>

#include "editor/editor.h"
#include "kit/video.h"
#include "kit/window.h"

// Indexed by a foreground setting from 0 to 31. The upper half repeats the lower in the same order
// with blinking, so a colour's blinking name is 16 entries on. The first eight also serve for
// backgrounds.
const char* const COLOR_NAMES[32] = {
    "Black",
    "Blue",
    "Green",
    "Cyan",
    "Red",
    "Magenta",
    "Brown",
    "Light Grey",
    "Dark Gray",
    "Light Blue",
    "Light Green",
    "Light Cyan",
    "Light Red",
    "Light Magenta",
    "Yellow",
    "White",
    "Black/Blinking",
    "Blue/Blinking",
    "Green/Blinking",
    "Cyan/Blinking",
    "Red/Blinking",
    "Magenta/Blinking",
    "Brown/Blinking",
    "Light Grey/Blinking",
    "Dark Gray/Blinking",
    "Light Blue/Blinking",
    "Light Green/Blinking",
    "Light Cyan/Blinking",
    "Light Red/Blinking",
    "Light Magenta/Blinking",
    "Yellow/Blinking",
    "White/Blinking",
};

// Bits 0 to 3 are the colour, 4 to 6 the background and 7 the blinking, which is counted into the
// foreground as 16. Attribute 0x9E gives background 1 and foreground 14 + 16 = 30.
SplitColor split_color(uint8_t attribute) {
    SplitColor c;
    c.background = (attribute >> 4) & 0x07;
    c.foreground = (attribute & 0x0F) + ((attribute & 0x80) != 0 ? 16 : 0);
    return c;
}

// Reverse of split_color. A blinking foreground already brings 16, and adding 0x70 makes that
// 0x80, the blink bit, without disturbing the background. Foreground 30 on background 1 is 16 + 30
// + 112 = 158, or 0x9E; the largest result, 31 on 7, is exactly 255.
uint8_t join_color(int foreground, int background) {
    int value = background * 16 + foreground + (foreground >= 16 ? 0x70 : 0);
    return static_cast<uint8_t>(value);
}

// Backgrounds and the shadow have three bits in the attribute, since the fourth is the blink bit,
// so they end at 7. A new background setting must be listed here, or a value above 7 would run
// into the blink bit in join_color.
int color_setting_max(int setting) {
    switch (setting) {
        case SET_OUTER_BG:
        case SET_INNER_BG:
        case SET_SHADOW:
        case SET_UNSELECTED_BG:
        case SET_SELECTED_BG:
        case SET_QUICK_BG:
        case SET_COMMENT_BG:
            return 7;
        default:
            return 31;
    }
}

// Spreads the eleven attributes over the seventeen settings. box_visible has no setting of its
// own: settings_to_colors works it out again from the colours.
void colors_to_settings(const MenuHeader& h, uint8_t s[COLOR_SETTINGS]) {
    auto pair = [&](uint8_t attribute, int fg, int bg) {
        SplitColor c = split_color(attribute);
        s[fg] = static_cast<uint8_t>(c.foreground);
        s[bg] = static_cast<uint8_t>(c.background);
    };
    // For the attributes whose background the user cannot set. It is dropped here, and
    // settings_to_colors uses the outer frame's background in its place.
    auto fore = [&](uint8_t attribute, int fg) {
        s[fg] = static_cast<uint8_t>(split_color(attribute).foreground);
    };
    pair(h.outer_frame_color, SET_OUTER_FG, SET_OUTER_BG);
    pair(h.inner_frame_color, SET_INNER_FG, SET_INNER_BG);
    // The shadow is drawn with blanks, so its background alone can be seen, and its foreground is
    // not kept.
    s[SET_SHADOW] = static_cast<uint8_t>(split_color(h.shadow_color).background);
    pair(h.unselected_color, SET_UNSELECTED_FG, SET_UNSELECTED_BG);
    pair(h.selected_color, SET_SELECTED_FG, SET_SELECTED_BG);
    fore(h.status_color, SET_STATUS);
    fore(h.heading_color, SET_HEADING);
    fore(h.message_color, SET_MESSAGES);
    pair(h.quick_key_color, SET_QUICK_FG, SET_QUICK_BG);
    pair(h.comment_color, SET_COMMENT_FG, SET_COMMENT_BG);
    fore(h.prompt_color, SET_PROMPT);
}

// Fills in the colour attributes and box_visible and leaves the rest of the header alone, so the
// header passed in may already hold other data.
void settings_to_colors(const uint8_t s[COLOR_SETTINGS], MenuHeader* h) {
    h->outer_frame_color = join_color(s[SET_OUTER_FG], s[SET_OUTER_BG]);
    h->inner_frame_color = join_color(s[SET_INNER_FG], s[SET_INNER_BG]);
    // At most 7 * 16 = 112, so the blink bit stays clear; the foreground becomes 0.
    h->shadow_color = static_cast<uint8_t>(s[SET_SHADOW] * 16);
    h->unselected_color = join_color(s[SET_UNSELECTED_FG], s[SET_UNSELECTED_BG]);
    h->selected_color = join_color(s[SET_SELECTED_FG], s[SET_SELECTED_BG]);
    // Status, heading, messages and prompt share the outer frame's background, so changing
    // SET_OUTER_BG changes five attributes at once.
    h->status_color = join_color(s[SET_STATUS], s[SET_OUTER_BG]);
    h->heading_color = join_color(s[SET_HEADING], s[SET_OUTER_BG]);
    h->message_color = join_color(s[SET_MESSAGES], s[SET_OUTER_BG]);
    h->quick_key_color = join_color(s[SET_QUICK_FG], s[SET_QUICK_BG]);
    h->comment_color = join_color(s[SET_COMMENT_FG], s[SET_COMMENT_BG]);
    h->prompt_color = join_color(s[SET_PROMPT], s[SET_OUTER_BG]);
    // The inner box counts as hidden when its foreground and background both equal the outer
    // background, for example when all three are 1. A blinking foreground does not hide it, since
    // 17 is not equal to 1.
    bool hidden = s[SET_INNER_FG] == s[SET_OUTER_BG] && s[SET_INNER_BG] == s[SET_INNER_FG];
    h->box_visible = hidden ? 0 : 1;
}

namespace {

constexpr int HORIZONTAL = 0xC4;
constexpr int DOUBLE_HORIZONTAL = 0xCD;
constexpr int FULL_BLOCK = 0xDB;
constexpr int UP_ARROW = 0x18;
constexpr int DOWN_ARROW = 0x19;
constexpr int RIGHT_ARROW = 0x1A;
// The list shows 12 of the 17 settings at a time, on rows 3 to 14, and scrolls for the rest.
constexpr int LIST_ROWS = 12;
constexpr int LIST_TOP = 3;

// A separator across a window: left piece, line with junctions, right piece.
void separator(int row, int left, int right, int attribute, std::initializer_list<int> junctions,
               int junction) {
    // The line fills the right - left - 1 cells between the two end pieces. The junctions come
    // after it because they replace cells of the line.
    put_char(0xC7, row, left, attribute);
    put_repeated(HORIZONTAL, right - left - 1, row, left + 1, attribute);
    for (int col : junctions) put_char(junction, row, col, attribute);
    put_char(0xB6, row, right, attribute);
}

// The bottom of a small window: Return and Esc legends divided by a bar.
void legend_row(const WindowColors& c, int row, int return_col, const char* return_text,
                int esc_col) {
    // `row` has to be the last row inside the frame, because the bar's foot is put one row lower,
    // into the bottom edge. The bar is fixed at column 40, and the separator above must have its
    // junction there too.
    put_string(return_text, row, return_col, c.key_legend);
    put_char(0xB3, row, 40, c.frame);
    put_string("Esc - Exit", row, esc_col, c.key_legend);
    put_char(0xCF, row + 1, 40, c.frame);
}

// The title starts one cell after left_col and the closing cap follows its length: " Set Colors
// Window ", 19 characters from column 11, gets its cap at column 30.
void title_caps(const WindowColors& c, int row, int left_col, const char* title) {
    put_char(0xB5, row, left_col, c.frame);
    put_string(title, row, left_col + 1, c.title);
    put_char(0xC6, row, left_col + 1 + static_cast<int>(std::strlen(title)), c.frame);
}

// The form of a header window, fields between (top, left) and (bottom,
// right), left with Return or Esc, and the mouse for it.
void heading_form(EditorState* state, int top, int left, int bottom, int right) {
    // Call this before put_header_field: it clears the form, and fields put in earlier would be
    // lost.
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3, 5);
    Form* f = &state->form;
    clear_form_fields(f);
    // Starts the list afresh, as the item window puts F2 into the same form's exit keys and that
    // key means nothing here.
    f->exit_key_count = 0;
    f->exit_keys[f->exit_key_count++] = PC_KEY_RETURN;
    f->exit_keys[f->exit_key_count++] = EDIT_KEY_FORM_ESC;
    f->top = top;
    f->bottom = bottom;
    f->left = left;
    f->right = right;
    // The cursor begins on the first cell of the first field, which is also its home position.
    f->row = f->home_row = top;
    f->col = f->home_col = left;
}

// The frame of a header window over what it covers (kept for
// restore_area): its title, and its last two rows, a separator and the
// Return and Esc legends. The screen stays off for the fields.
void open_header_window(EditorState* state, int top, int left, int bottom, int right,
                        const char* title, int return_col, int esc_col) {
    // Leaves the screen off, and edit_header_fields turns it on again once the fields are in. The
    // caller restores the same rectangle from window_save when it is done.
    const WindowColors& c = state->colors;
    screen_off();
    // Must come before the box is drawn, or the window itself would be saved in place of what it
    // covers.
    save_area(top, left, bottom, right, state->window_save);
    draw_box(top, left, bottom, right, FRAME_DOUBLE, c.frame);
    title_caps(c, top, left + 2, title);
    // The junction at column 40 stands over the bar that legend_row draws at the same column.
    separator(bottom - 2, left, right, c.frame, {40}, 0xC2);
    legend_row(c, bottom - 1, return_col, "Return - Save Changes", esc_col);
}

// A text field of the header as the form's tab stop `stop`, at (row, col).
void put_header_field(EditorState* state, int stop, const char* field, int size, int row, int col,
                      int mask) {
    // Large enough for either kind of text that comes through here, a heading line or a file name.
    char text[HEADING_SIZE > MENU_PATH_SIZE ? HEADING_SIZE : MENU_PATH_SIZE];
    Form* f = &state->form;
    form_put_field(f, field_text(text, field, size), size, row, col, state->colors.entry, mask);
    // The stop is the field's first cell. Stops are numbered from 0 without gaps, and
    // edit_header_fields is then told how many there are.
    f->tab_stops[stop][0] = static_cast<int16_t>(row);
    f->tab_stops[stop][1] = static_cast<int16_t>(col);
}

// Shows the window and lets the user edit its `tab_count` fields; true
// when left with Return.
bool edit_header_fields(EditorState* state, int tab_count) {
    // After a true result the edited texts are still in the form alone; the caller copies them
    // into the header. After Esc it does not, and the header keeps its old texts.
    Form* f = &state->form;
    f->tab_count = tab_count;
    screen_on();
    form_edit(f);
    return f->exit_key == PC_KEY_RETURN;
}

}  // namespace

// Edits the heading lines on rows 6 to 8 of the window. After Return the new lines are also drawn
// straight onto rows 1 to 3, so the screen need not be rebuilt.
void edit_heading(EditorState* state) {
    MenuHeader& h = state->menu.header;
    heading_form(state, 6, 1, 8, 78);
    open_header_window(state, 4, 0, 11, 79, " Edit Heading Window ", 10, 54);
    for (int line = 0; line < HEADING_LINES; ++line)
        put_header_field(state, line, h.heading[line], HEADING_SIZE - 1, 6 + line, 1, 1);
    if (edit_header_fields(state, HEADING_LINES)) {
        for (int line = 0; line < HEADING_LINES; ++line) {
            copy_field_text(&state->form, h.heading[line], HEADING_SIZE - 1, 6 + line, 1);
            // The whole line is blanked first, since a shorter heading would leave the ends of the
            // old one standing.
            put_repeated(' ', HEADING_SIZE - 1, line + 1, 1, h.heading_color);
            int n = static_cast<int>(std::strlen(h.heading[line]));
            // Centres the text on columns 1 to 78: a heading of 10 letters starts at (81 - 10) / 2
            // = 35 and ends at 44, with 34 cells free on each side. An empty heading leaves the
            // row blank.
            if (n > 0) put_string(h.heading[line], line + 1, (81 - n) / 2, h.heading_color);
        }
        state->changed = true;
    }
    // Done after Return and Esc alike. The window starts at row 4, so putting back what it covered
    // does not overwrite the headings just drawn above it.
    restore_area(4, 0, 11, 79, state->window_save);
}

// The same steps as edit_heading with a single field: set up the form, open the window, put the
// field, edit, and copy back on Return.
void edit_help_file_name(EditorState* state) {
    MenuHeader& h = state->menu.header;
    heading_form(state, 6, 21, 6, 70);
    open_header_window(state, 4, 8, 9, 72, " Info/Help File Window ", 14, 52);
    // Drawn after the window is opened, as the box would otherwise go over it.
    put_string("File Name:", 6, 10, state->colors.label);
    put_header_field(state, 0, h.help_file, MENU_NAME_MAX, 6, 21, 13);
    if (edit_header_fields(state, 1)) {
        copy_field_text(&state->form, h.help_file, MENU_NAME_MAX, 6, 21);
        state->changed = true;
    }
    restore_area(4, 8, 9, 72, state->window_save);
}

// ---------------------------------------------------------------- colours

namespace {

// The first twelve settings with a short help text beside them, which starts at offset 35 and so
// at column 48 of the screen. draw_sample later paints over the help half; the names must agree
// with SETTING_NAMES, which the scrolling list uses.
constexpr const char* LIST_LINES[LIST_ROWS] = {
    "Outer Frame Foreground Color       Use the up and down",
    "Outer Frame Background Color       arrows to select",
    "Inner Frame Foreground Color       settings.",
    "Inner Frame Background Color",
    "Inner Frame Shadow Color           Use the left and right",
    "Unselected Item Foreground Color   arrows to select",
    "Unselected Item Background Color   colors.",
    "Selected Item Foreground Color     ",
    "Selected Item Background Color     Background and shadow",
    "Date/Level/Time Color              colors are limited",
    "Screen Heading Color               to the first eight",
    "Screen Messages Color              selections.",
};

// In the order of the setting numbers, which index this table. Each name is padded to 32
// characters, columns 13 to 44, so that a short name covers a long one when the list scrolls and
// the divider at column 46 stays whole.
constexpr const char* SETTING_NAMES[COLOR_SETTINGS] = {
    "Outer Frame Foreground Color    ", "Outer Frame Background Color    ",
    "Inner Frame Foreground Color    ", "Inner Frame Background Color    ",
    "Inner Frame Shadow Color        ", "Unselected Item Foreground Color",
    "Unselected Item Background Color", "Selected Item Foreground Color  ",
    "Selected Item Background Color  ", "Date/Level/Time Color           ",
    "Screen Heading Color            ", "Screen Messages Color           ",
    "Quick Key Foreground Color      ", "Quick Key Background Color      ",
    "Comment Lines Foreground Color  ", "Comment Lines Background Color  ",
    "User Prompt Message Color       ",
};

// Draws the fixed parts: the list with its help, the palette and the key legend. Markers and
// sample are drawn separately, because they change while the window is open.
void draw_color_window(EditorState* state) {
    const WindowColors& c = state->colors;
    draw_box(1, 8, 23, 71, FRAME_DOUBLE, c.frame);
    title_caps(c, 1, 10, " Set Colors Window ");
    put_char(0xD1, 1, 46, c.frame);
    for (int i = 0; i < LIST_ROWS; ++i) put_string(LIST_LINES[i], LIST_TOP + i, 13, c.label);
    // Drawn after the list lines, whose blanks run across column 46 and would erase the divider.
    for (int row = 2; row <= 14; ++row) put_char(0xB3, row, 46, c.frame);
    // Shows that the list goes on below its last visible row. set_colors takes it away when the
    // last setting is reached.
    put_char(DOWN_ARROW, 14, 10, c.column_title);
    separator(15, 8, 71, c.frame, {46}, 0xC1);
    // The frame's own background, so that the swatches sit on the window's colour.
    int palette = (c.frame & 0x70);
    for (int colour = 0; colour < 16; ++colour) {
        // Each colour is a block of three cells, steady on row 17 and blinking on row 19, which
        // leaves rows 16 and 18 for the marker. Colour 5 covers columns 31 to 33.
        put_repeated(FULL_BLOCK, 3, 17, 16 + 3 * colour, palette + colour);
        put_repeated(FULL_BLOCK, 3, 19, 16 + 3 * colour, (palette + colour) | 0x80);
    }
    separator(21, 8, 71, c.frame, {35, 54}, 0xC2);
    put_char(UP_ARROW, 22, 12, c.key_legend);
    put_char(DOWN_ARROW, 22, 14, c.key_legend);
    put_char(0x1B, 22, 16, c.key_legend);
    put_char(RIGHT_ARROW, 22, 18, c.key_legend);
    put_string("- Item/Color", 22, 20, c.key_legend);
    put_char(0xB3, 22, 35, c.frame);
    put_string("Return - Set", 22, 39, c.key_legend);
    put_char(0xB3, 22, 54, c.frame);
    put_string("Esc - Exit", 22, 58, c.key_legend);
    put_char(0xCF, 23, 35, c.frame);
    put_char(0xCF, 23, 54, c.frame);
}

// Redraws the names after scrolling. first_row_setting has to stay between 0 and 5, since the last
// row reads the entry 11 further on and the table ends at 16.
void draw_list(EditorState* state) {
    for (int i = 0; i < LIST_ROWS; ++i)
        put_string(SETTING_NAMES[state->color.first_row_setting + i], LIST_TOP + i, 13,
                   state->colors.label);
}

// Blanks both arrows where they were last drawn, then works out and draws their new places: one
// beside the selected setting, one above its colour.
void draw_markers(EditorState* state) {
    ColorWindow& w = state->color;
    int entry = state->colors.entry;
    // Row 0 means that the marker has not been drawn yet, so there is nothing to blank.
    if (w.list_marker_row != 0) put_char(' ', w.list_marker_row, 11, entry);
    if (w.marker_row != 0) put_char(' ', w.marker_row, w.marker_col, entry);
    w.list_marker_row = LIST_TOP + w.selected - w.first_row_setting;
    put_char(RIGHT_ARROW, w.list_marker_row, 11, entry);
    int value = w.settings[w.selected];
    // Value 20 is blinking, so its marker goes to row 18, and its column is 17 + 3 * (20 % 16) =
    // 29, the middle of the block.
    w.marker_row = value < 16 ? 16 : 18;
    w.marker_col = 17 + 3 * (value % 16);
    put_char(DOWN_ARROW, w.marker_row, w.marker_col, entry);
}

// Paints a small menu screen in the sample header's colours over the right half of the window. It
// is redrawn in place for each change, so each part has to cover what the last drawing left there.
void draw_sample(EditorState* state) {
    const MenuHeader& s = state->color.sample;
    draw_box(2, 48, 14, 69, FRAME_DOUBLE, s.outer_frame_color);
    put_char(0xC7, 12, 48, s.outer_frame_color);
    put_repeated(HORIZONTAL, 20, 12, 49, s.outer_frame_color);
    put_char(0xB6, 12, 69, s.outer_frame_color);
    // With a hidden status line the frame's top edge is drawn through the place, which also
    // removes a status text from an earlier sample.
    if (status_line_hidden(s.status_color))
        put_repeated(DOUBLE_HORIZONTAL, 15, 2, 52, s.outer_frame_color);
    else
        put_string("Date/Level/Time", 2, 52, s.status_color);
    put_string("Heading", 3, 56, s.heading_color);
    draw_box(5, 50, 9, 67, FRAME_SINGLE, s.inner_frame_color);
    if (s.box_visible == 1) {
        put_repeated(' ', 16, 6, 51, s.comment_color);
        put_repeated(' ', 16, 7, 51, s.selected_color);
        put_repeated(' ', 16, 8, 51, s.unselected_color);
        // The shadow falls to the left and below: column 49 beside the box and the 18 cells of row
        // 10 under it.
        for (int row = 6; row <= 9; ++row) put_char(' ', row, 49, s.shadow_color);
        put_repeated(' ', 18, 10, 49, s.shadow_color);
    } else {
        // A hidden box takes the outer frame's colour inside and on the shadow's cells. Without
        // this the item colours and the shadow of the previous sample would still show.
        for (int row = 6; row <= 8; ++row) put_repeated(' ', 16, row, 51, s.outer_frame_color);
        for (int row = 6; row <= 9; ++row) put_char(' ', row, 49, s.outer_frame_color);
        put_repeated(' ', 18, 10, 49, s.outer_frame_color);
    }
    put_string("Comment Item", 6, 51, s.comment_color);
    put_string("Selected Item", 7, 51, s.selected_color);
    // The first letter stands for the item's quick key and so has its own colour; the rest of the
    // word follows from the next column.
    put_string("U", 8, 51, s.quick_key_color);
    put_string("nselected Item", 8, 52, s.unselected_color);
    put_string("Prompt", 12, 56, s.prompt_color);
    put_string("Messages", 13, 55, s.message_color);
    // From now on the help text is gone and the sample stands in its place. Callers that just move
    // the selection check this and do not draw it again.
    state->color.sample_drawn = true;
}

// Call after each change in settings: the sample header is derived from them and is what Return
// stores.
void rebuild_sample(EditorState* state) {
    settings_to_colors(state->color.settings, &state->color.sample);
    draw_sample(state);
}

// A click of a terminal's pointer on a setting of the list chooses that
// setting; on a colour of the palette, that colour for it. True when the
// click was on one of them.
bool color_click(EditorState* state, int row, int col) {
    // Row 5 of a list scrolled to start at setting 2 selects 2 + 5 - 3 = 4. Clicking does not
    // scroll, so the result is one of the names in view.
    ColorWindow& w = state->color;
    if (row >= LIST_TOP && row < LIST_TOP + LIST_ROWS && col >= 13 && col <= 44) {
        w.selected = w.first_row_setting + row - LIST_TOP;
        draw_markers(state);
        if (!w.sample_drawn) rebuild_sample(state);
        return true;
    }
    if ((row == 17 || row == 19) && col >= 16 && col < 16 + 3 * 16) {
        // Each block is three cells wide: column 31 on row 19 is (31 - 16) / 3 + 16 = 21, blinking
        // magenta.
        int value = (col - 16) / 3 + (row == 19 ? 16 : 0);
        // For a background or the shadow, colours above 7 are refused with a beep. The result is
        // still true because the click has been dealt with; false would have the caller handle it
        // as a key too.
        if (value > color_setting_max(w.selected)) {
            error_beep();
            return true;
        }
        w.settings[w.selected] = static_cast<uint8_t>(value);
        draw_markers(state);
        rebuild_sample(state);
        return true;
    }
    return false;
}

}  // namespace

// Runs the colour window. Changes go to the settings and the sample in state->color, and the
// menu's header is written on Return alone, so Esc has nothing to undo.
void set_colors(EditorState* state) {
    MenuHeader& h = state->menu.header;
    ColorWindow& w = state->color;
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 8,
                14);
    colors_to_settings(h, w.settings);
    // The sample starts as the whole header, so Return pressed at once stores the colours that
    // were there already.
    w.sample = h;
    w.selected = 0;
    w.first_row_setting = 0;
    w.sample_drawn = false;
    // Cleared so that draw_markers does not blank cells at places remembered from the last time
    // the window was open.
    w.marker_row = w.list_marker_row = 0;
    screen_off();
    save_area(1, 8, 23, 71, state->window_save);
    draw_color_window(state);
    draw_markers(state);
    screen_on();
    state->window_open = true;
    const int column_title = state->colors.column_title;
    for (;;) {
        int key = editor_wait_key();
        int click_row, click_col;
        // A click that hit neither the list nor the palette falls through and is handled as the
        // key it came as.
        if (mouse_click_cell(key, &click_row, &click_col) &&
            color_click(state, click_row, click_col))
            continue;
        if (key == PC_KEY_DOWN || key == PC_KEY_UP) {
            bool down = key == PC_KEY_DOWN;
            // The list stops at both ends, while the colour values further down wrap round.
            if (w.selected == (down ? COLOR_SETTINGS - 1 : 0)) {
                error_beep();
                continue;
            }
            // The row is taken before the selection moves, because it tells whether the list must
            // scroll. From setting 11 on the last row, Down selects 12, makes the list start at 1,
            // and keeps the marker on row 14.
            int row = w.selected - w.first_row_setting;
            w.selected += down ? 1 : -1;
            if (down && row == LIST_ROWS - 1) {
                ++w.first_row_setting;
                draw_list(state);
                // After scrolling down there is at least one setting above the view, so the upper
                // hint appears; scrolling up brings the lower one back in the same way.
                put_char(UP_ARROW, LIST_TOP, 10, column_title);
            } else if (!down && row == 0) {
                --w.first_row_setting;
                draw_list(state);
                put_char(DOWN_ARROW, LIST_TOP + LIST_ROWS - 1, 10, column_title);
            }
            // The list moved under the old marker, which is no longer where
            // it was drawn; draw_markers blanks its row anyway.
            if (w.selected == COLOR_SETTINGS - 1)
                put_char(' ', LIST_TOP + LIST_ROWS - 1, 10, column_title);
            // At the first setting the list starts at 0 and has nothing above it. This follows the
            // scrolling code so that a hint just drawn there is taken away again.
            if (w.selected == 0) put_char(' ', LIST_TOP, 10, column_title);
            draw_markers(state);
            // The first move through the list replaces the help text with the sample. Later moves
            // change no colour, so the sample is left as it is.
            if (!w.sample_drawn) rebuild_sample(state);
        } else if (key == PC_KEY_RIGHT || key == PC_KEY_LEFT) {
            int max = color_setting_max(w.selected);
            int value = w.settings[w.selected] + (key == PC_KEY_RIGHT ? 1 : -1);
            // Wraps within the setting's own range: for a background, Right from 7 gives 8 and so
            // 0, and Left from 0 gives -1 and so 7. Working in int lets -1 be seen before the
            // value is stored in a byte.
            if (value > max) value = 0;
            if (value < 0) value = max;
            w.settings[w.selected] = static_cast<uint8_t>(value);
            draw_markers(state);
            rebuild_sample(state);
        } else if (key == PC_KEY_RETURN) {
            state->window_open = false;
            // Copies the flag and the eleven attributes one by one. A colour added to the header
            // has to be added here as well, or it would show in the sample and not be stored.
            h.box_visible = w.sample.box_visible;
            h.outer_frame_color = w.sample.outer_frame_color;
            h.inner_frame_color = w.sample.inner_frame_color;
            h.unselected_color = w.sample.unselected_color;
            h.selected_color = w.sample.selected_color;
            h.status_color = w.sample.status_color;
            h.heading_color = w.sample.heading_color;
            h.message_color = w.sample.message_color;
            h.shadow_color = w.sample.shadow_color;
            h.quick_key_color = w.sample.quick_key_color;
            h.comment_color = w.sample.comment_color;
            h.prompt_color = w.sample.prompt_color;
            state->changed = true;
            // The whole screen is drawn anew because the new colours affect more than the area the
            // window covered.
            redraw_screen(state);
            return;
        } else if (key == PC_KEY_ESC) {
            state->window_open = false;
            // Nothing in the header was changed, so the cells saved on opening are still right.
            restore_area(1, 8, 23, 71, state->window_save);
            return;
        } else {
            error_beep();
        }
    }
}
