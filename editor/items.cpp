// The item commands of the editor: add, edit, delete and reorder. Adding
// and editing share the item window, whose three modes set the texts, the
// three types and the quick key of one item. Everything happens in memory;
// the menu reaches the disk only when the user saves it.
#include <cstring>

#include "editor/editor.h"
#include "kit/video.h"
#include "kit/window.h"

namespace {

// Line-drawing and arrow characters of the PC character set. The arrow codes lie below 0x20, so
// the window puts them as single cells with put_char and not inside strings.
constexpr int HORIZONTAL = 0xC4;
constexpr int RIGHT_ARROW = 0x1A;
constexpr int DOWN_ARROW = 0x19;
// Top bit of a text attribute byte. ORed onto the entry colour it makes an arrow blink, and the
// blinking arrow shows the user which part of the window has the input.
constexpr int BLINK = 0x80;

// Form fields of the item window, in tab order.
struct ItemField {
    // Place and width of one field on the screen. The same row and col are used to put the field
    // into the form, to set its tab stop and to read it back, so a field is moved by changing
    // FIELDS alone.
    int row, col, length, mask;
};
// The order is shared by FIELDS and by the sources and sizes tables in draw_item_window, so a new
// field needs an entry in each at the same place. keep_item also counts on the first five being
// the plain text lines.
enum ItemFieldIndex : int {
    F_DESCRIPTION,
    F_COMMAND_PROMPT,
    F_COMMAND_LINE,
    F_PARAMETERS_PROMPT,
    F_PARAMETERS_LINE,
    F_PASSWORD,
    F_ACCESS_RIGHTS,
    F_DISKETTE_DRIVE,
    F_DISKETTE_MESSAGE,
    ITEM_FIELDS,
};
// Rows 13 to 20, each one below the label row of the quick key. Row 20 holds two fields: the
// one-character drive at column 24 and the message at column 36. The widest fields cover columns
// 24 to 73, which is where the form's left and right limits come from.
constexpr ItemField FIELDS[ITEM_FIELDS] = {
    {13, 24, 50, 1},  {14, 24, 50, 1},  {15, 24, 50, 1}, {16, 24, 50, 1}, {17, 24, 50, 1},
    {18, 24, 10, 19}, {19, 24, 30, 17}, {20, 24, 1, 17}, {20, 36, 30, 1},
};

// Column of each type's arrows and its largest value.
constexpr int TYPE_ARROW_COL[3] = {15, 31, 50};
// The third column has one value more than the rows of TYPE_ROWS: its fifth, Logoff, is drawn on
// its own at row 9.
constexpr int TYPE_MAX[3] = {4, 4, 5};
// Same as the width of the description field, so the arrow can stand over each of its 50 letters.
// Value 0 means no quick key.
constexpr int QUICK_KEY_MAX = 50;

// Type value n is on row 4 + n. The strings start at column 17, and their padding puts the three
// columns at 17, 33 and 52, two cells right of the arrows in TYPE_ARROW_COL. Changing the padding
// means moving those as well.
constexpr const char* TYPE_ROWS[4] = {
    "Command         None               None",
    "Menu            Command            Any Key",
    "Comment         Parameters         Exit",
    "Rule Comment    Both               Terminate",
};
// Rows 12 to 20 in order, from column 5. The gap in the last label leaves room for the drive field
// at column 24, and its text ends just before the message field at column 36.
constexpr const char* LABELS[9] = {
    "Item Quick Key:", "Item Description:",  "Command Prompt:",
    "Command Line:",   "Parameters Prompt:", "Parameters Line:",
    "Password:",       "Access Rights:",     "Insert Diskette:      Message: ",
};

// Type values count from 1, so 0 is outside the table too. Both arrow functions ask here first,
// which keeps them from drawing on rows that belong to other parts of the window.
bool type_in_range(const ItemWindow& w, int column) {
    return w.types[column] >= 1 && w.types[column] <= TYPE_MAX[column];
}

// A type read from a file is taken as it is; one outside its table has no
// row to point at, so no arrow is drawn for it.
void draw_type_arrow(const EditorState* state, int column, bool blinking) {
    const ItemWindow& w = state->item;
    if (!type_in_range(w, column)) return;
    int attribute = state->colors.entry | (blinking ? BLINK : 0);
    put_char(RIGHT_ARROW, 4 + w.types[column], TYPE_ARROW_COL[column], attribute);
}

// Finds the cell from the value the type has now, so it has to be called before the value is
// changed. Called afterwards, it would blank the new place and leave the old arrow standing.
void blank_type_arrow(const EditorState* state, int column) {
    const ItemWindow& w = state->item;
    if (!type_in_range(w, column)) return;
    put_char(' ', 4 + w.types[column], TYPE_ARROW_COL[column], state->colors.entry);
}

// Quick key n is drawn at column 23 + n, over letter n of the description, which starts at column
// 24. Value 3 gives column 26, the third letter; 0 gives column 23, just left of the field.
void draw_quick_arrow(const EditorState* state, bool blinking) {
    int attribute = state->colors.entry | (blinking ? BLINK : 0);
    put_char(DOWN_ARROW, 12, 23 + state->item.quick_key, attribute);
}

// Draws the frame, labels and arrows and loads the form from the item. The arrows come from
// state->item and not from the item passed in, so item_window fills the types and the quick key
// before this call.
void draw_item_window(EditorState* state, const MenuItem& item, const char* title) {
    const WindowColors& c = state->colors;
    screen_off();
    // These corners are the ones add_item and edit_item save and restore_window puts back. A
    // larger box would leave its edge on the screen after Esc.
    draw_box(1, 3, 23, 75, FRAME_DOUBLE, c.frame);
    put_char(0xB5, 1, 4, c.frame);
    put_string(title, 1, 5, c.title);
    // The closing cap follows the title's length: an 18-character title from column 5 ends at 22,
    // and the cap goes to 23.
    put_char(0xC6, 1, 5 + static_cast<int>(std::strlen(title)), c.frame);
    put_string("Item Type       Prompt Type        Return Type", 3, 15, c.column_title);
    for (int i = 0; i < 4; ++i) put_string(TYPE_ROWS[i], 5 + i, 17, c.label);
    put_string("Logoff", 9, 52, c.label);
    put_char(0xC7, 11, 3, c.frame);
    // 71 cells from column 4 end at 74, so the line meets the right-hand piece at column 75.
    put_repeated(HORIZONTAL, 71, 11, 4, c.frame);
    put_char(0xB6, 11, 75, c.frame);
    for (int i = 0; i < 9; ++i) put_string(LABELS[i], 12 + i, 5, c.label);
    put_char(0xC7, 21, 3, c.frame);
    put_repeated(HORIZONTAL, 71, 21, 4, c.frame);
    put_char(0xC2, 21, 28, c.frame);
    put_char(0xC2, 21, 56, c.frame);
    put_char(0xB6, 21, 75, c.frame);
    put_char(0xB3, 22, 28, c.frame);
    put_char(0xB3, 22, 56, c.frame);
    put_string("Return - Save Changes", 22, 32, c.key_legend);
    put_string("Esc - Exit", 22, 61, c.key_legend);
    put_char(0xCF, 23, 28, c.frame);
    put_char(0xCF, 23, 56, c.frame);
    // All arrows start steady. The mode that takes the input redraws its own arrow blinking.
    for (int column = 0; column < 3; ++column) draw_type_arrow(state, column, false);
    draw_quick_arrow(state, false);

    Form* f = &state->form;
    // The form is shared with the editor's other windows, so fields left from an earlier one must
    // go before this window's are put in.
    clear_form_fields(f);
    char text[ITEM_TEXT_SIZE];
    const char* sources[ITEM_FIELDS] = {
        item.description,       item.command_prompt,  item.command_line,
        item.parameters_prompt, item.parameters_line, item.password,
        item.access_rights,     &item.diskette_drive, item.diskette_message};
    // Bytes of each source that field_text may read. The drive is a single char in the item with
    // no string around it, so its size has to be 1.
    const int sizes[ITEM_FIELDS] = {
        ITEM_TEXT_SIZE - 1,       ITEM_TEXT_SIZE - 1, ITEM_TEXT_SIZE - 1, ITEM_TEXT_SIZE - 1,
        ITEM_TEXT_SIZE - 1,       PASSWORD_SIZE,      ACCESS_RIGHTS_SIZE, 1,
        DISKETTE_MESSAGE_SIZE - 1};
    for (int i = 0; i < ITEM_FIELDS; ++i) {
        field_text(text, sources[i], sizes[i]);
        const ItemField& field = FIELDS[i];
        form_put_field(f, text, field.length, field.row, field.col, c.entry, field.mask);
        // Each tab stop is the first cell of its field, and the stops follow the field order.
        f->tab_stops[i][0] = field.row;
        f->tab_stops[i][1] = field.col;
    }
    f->tab_count = ITEM_FIELDS;
    // The list is emptied first because the form may still hold another window's exit keys. F2
    // ends the form here as well as Return and Esc, since it leads on to the types.
    f->exit_key_count = 0;
    f->exit_keys[f->exit_key_count++] = PC_KEY_RETURN;
    f->exit_keys[f->exit_key_count++] = EDIT_KEY_F2;
    f->exit_keys[f->exit_key_count++] = EDIT_KEY_FORM_ESC;
    // Smallest rectangle that holds all the fields; the right edge is 24 + 50 - 1 = 73. Cursor and
    // home position both start on the description.
    f->top = 13;
    f->bottom = 20;
    f->left = 24;
    f->right = 73;
    f->row = f->home_row = 13;
    f->col = f->home_col = 24;
    screen_on();
}

// Copies the window's state into the item, reading the texts back from the form. It works
// whichever mode Return was pressed in, because the types and quick key modes leave the form's
// fields alone. Until this call the item is untouched, so discarding needs no undo.
void keep_item(EditorState* state, MenuItem* item) {
    Form* f = &state->form;
    const ItemWindow& w = state->item;
    item->item_type = w.types[0];
    item->prompt_type = w.types[1];
    item->return_type = w.types[2];
    // Same order as the first five entries of FIELDS, which the loop below indexes with the same
    // i.
    char* texts[5] = {item->description, item->command_prompt, item->command_line,
                      item->parameters_prompt, item->parameters_line};
    for (int i = 0; i < 5; ++i)
        copy_field_text(f, texts[i], FIELDS[i].length, FIELDS[i].row, FIELDS[i].col);
    form_get_field(f, item->password, PASSWORD_SIZE, FIELDS[F_PASSWORD].row,
                   FIELDS[F_PASSWORD].col);
    form_get_field(f, item->access_rights, ACCESS_RIGHTS_SIZE, FIELDS[F_ACCESS_RIGHTS].row,
                   FIELDS[F_ACCESS_RIGHTS].col);
    // The window counts letters from 1 and the item counts from 0: arrow value 3 is stored as
    // position 2, and 0 becomes NO_QUICK_KEY. item_window does the reverse.
    item->quick_key_pos = w.quick_key == 0 ? NO_QUICK_KEY : static_cast<uint8_t>(w.quick_key - 1);
    form_get_field(f, &item->diskette_drive, 1, FIELDS[F_DISKETTE_DRIVE].row,
                   FIELDS[F_DISKETTE_DRIVE].col);
    copy_field_text(f, item->diskette_message, DISKETTE_MESSAGE_SIZE - 1,
                    FIELDS[F_DISKETTE_MESSAGE].row, FIELDS[F_DISKETTE_MESSAGE].col);
    // Set on each keep, without comparing the old and new contents.
    state->changed = true;
}

// What ends a mode: keep, discard, or the next mode.
enum ModeEnd : int { END_KEEP, END_DISCARD, END_NEXT };

// A click of a terminal's pointer on an entry of the type table chooses
// that value for its column, which gets the input. True when the click was
// on an entry.
bool type_click(EditorState* state, int key, bool blinking) {
    // A column reaches from its arrow to the cell before the next arrow, the third one to column
    // 62. A click at row 7, column 35 falls in column 1 and gives value 7 - 4 = 3, Parameters.
    int row, col;
    if (!mouse_click_cell(key, &row, &col)) return false;
    int column = col >= TYPE_ARROW_COL[0] && col < TYPE_ARROW_COL[1]   ? 0
                 : col >= TYPE_ARROW_COL[1] && col < TYPE_ARROW_COL[2] ? 1
                 : col >= TYPE_ARROW_COL[2] && col <= 62               ? 2
                                                                       : -1;
    int value = row - 4;
    // Row 9 gives value 5, which passes in the third column alone. Returning before anything is
    // changed lets the caller go on to treat the key as an ordinary one.
    if (column < 0 || value < 1 || value > TYPE_MAX[column]) return false;
    ItemWindow* w = &state->item;
    // The order matters: the column that had the input goes steady, the clicked column's old arrow
    // is blanked while its old value is still known, and then the new value is stored and drawn.
    draw_type_arrow(state, w->column, false);
    blank_type_arrow(state, column);
    w->types[column] = static_cast<uint8_t>(value);
    w->column = column;
    draw_type_arrow(state, column, blinking);
    return true;
}

// Runs the form until one of its exit keys and turns that key into a ModeEnd. A type chosen by
// click is drawn steady here; types_mode makes it blink as soon as it starts.
ModeEnd fields_mode(EditorState* state) {
    put_string("F2 - Change Types", 22, 8, state->colors.key_legend);
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3, 5);
    form_edit(&state->form);
    // Off the fields a click is Return, unless it chose a type: then the
    // types have the input.
    if (state->form.exit_key == PC_KEY_RETURN && type_click(state, PC_KEY_RETURN, false))
        return END_NEXT;
    // Reached when no type was clicked. The test above must come first, since a click on the type
    // table also arrives as Return and would otherwise save and close the window.
    if (state->form.exit_key == PC_KEY_RETURN) return END_KEEP;
    if (state->form.exit_key == EDIT_KEY_F2) return END_NEXT;
    return END_DISCARD;
}

// Down and Up step a type through its table; one read from a file outside
// the table starts again at the first value.
void step_type(ItemWindow* w, int column, int step) {
    // Adding max before the remainder keeps the result from going negative. With max 4, Up from 1
    // gives (0 - 1 + 4) % 4 + 1 = 4, and Down from 4 gives (3 + 1 + 4) % 4 + 1 = 1.
    int value = w->types[column];
    int max = TYPE_MAX[column];
    if (value < 1 || value > max)
        value = 1;
    else
        value = (value - 1 + step + max) % max + 1;
    w->types[column] = static_cast<uint8_t>(value);
}

ModeEnd types_mode(EditorState* state) {
    // Padded to 22 cells from column 5, the same span as the quick key mode's legend, so that each
    // covers whatever legend stood there before.
    put_string("F2 - Change Quick Key ", 22, 5, state->colors.key_legend);
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 14,
                14);
    ItemWindow* w = &state->item;
    draw_type_arrow(state, w->column, true);
    for (;;) {
        int key = editor_wait_key();
        // Tried before the switch so that a click on the table chooses a type. A key that chose
        // nothing goes on to the switch with its usual meaning.
        if (type_click(state, key, true)) continue;
        switch (key) {
            case PC_KEY_RIGHT:
            case PC_KEY_LEFT:
                draw_type_arrow(state, w->column, false);
                // Adding 2 modulo 3 is one step to the left without a negative remainder: column 0
                // goes to 2.
                w->column = (w->column + (key == PC_KEY_RIGHT ? 1 : 2)) % 3;
                draw_type_arrow(state, w->column, true);
                break;
            case PC_KEY_DOWN:
            case PC_KEY_UP:
                // Blank, step, draw: the blanking needs the old value. For a type outside its
                // table nothing is blanked, step_type makes it 1, and the arrow appears for the
                // first time.
                blank_type_arrow(state, w->column);
                step_type(w, w->column, key == PC_KEY_DOWN ? 1 : -1);
                draw_type_arrow(state, w->column, true);
                break;
            case EDIT_KEY_F2:
                // The arrow goes steady because the next mode blinks the quick key arrow instead.
                // Return and Esc skip this, as the whole window goes away after them.
                draw_type_arrow(state, w->column, false);
                return END_NEXT;
            case PC_KEY_RETURN:
                return END_KEEP;
            case PC_KEY_ESC:
                return END_DISCARD;
            default:
                error_beep();
        }
    }
}

// Moves the quick key arrow along the description. The type arrows stay steady here even when a
// click changes one, because the input stays with the quick key; the clicked column is the one
// that blinks when types_mode next runs.
ModeEnd quick_key_mode(EditorState* state) {
    put_string("   F2 - Change Text   ", 22, 5, state->colors.key_legend);
    // Up and Down have no meaning in this mode, so the mouse is given no keys for them.
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, 0, 0, 5, 1);
    ItemWindow* w = &state->item;
    draw_quick_arrow(state, true);
    for (;;) {
        int key = editor_wait_key();
        if (type_click(state, key, false)) continue;
        // A click on the arrow's row or on the description puts the arrow
        // on that column; on column 23, no quick key.
        int row, col;
        if (mouse_click_cell(key, &row, &col) && (row == 12 || row == 13) && col >= 23 &&
            col <= 23 + QUICK_KEY_MAX) {
            // Blanked at the old column before quick_key changes. A click at column 26 then gives
            // 26 - 23 = 3, the third letter.
            put_char(' ', 12, 23 + w->quick_key, state->colors.entry);
            w->quick_key = col - 23;
            draw_quick_arrow(state, true);
            continue;
        }
        switch (key) {
            case PC_KEY_LEFT:
            case PC_KEY_RIGHT: {
                int next = w->quick_key + (key == PC_KEY_RIGHT ? 1 : -1);
                // Unlike the types, the arrow stops at both ends: Left at 0 and Right at 50 beep
                // and leave it where it is.
                if (next < 0 || next > QUICK_KEY_MAX) {
                    error_beep();
                    break;
                }
                put_char(' ', 12, 23 + w->quick_key, state->colors.entry);
                w->quick_key = next;
                draw_quick_arrow(state, true);
                break;
            }
            case EDIT_KEY_F2:
                draw_quick_arrow(state, false);
                return END_NEXT;
            case PC_KEY_RETURN:
                return END_KEEP;
            case PC_KEY_ESC:
                return END_DISCARD;
            default:
                error_beep();
        }
    }
}

// Takes the window off again after Esc. The area must be the one passed to save_area before the
// window was opened.
void restore_window(EditorState* state) {
    restore_area(1, 3, 23, 75, state->window_save);
}

}  // namespace

void exchange_items(MenuItem* a, MenuItem* b) {
    MenuItem t = *a;
    *a = *b;
    *b = t;
}

// An item's help topic is kept in a separate array under the same index, so the two have to move
// together or the item would end up with another's help. Indexes count from 0. With reorder_copy
// set, both swaps touch the working copies and leave the menu as it is.
void exchange_slots(EditorState* state, bool reorder_copy, int a, int b) {
    Menu& menu = reorder_copy ? state->reorder_copy : state->menu;
    int8_t* topics = reorder_copy ? state->help.reorder_topic : state->help.topic;
    exchange_items(&menu.items[a], &menu.items[b]);
    int8_t t = topics[a];
    topics[a] = topics[b];
    topics[b] = t;
}

// Edits item `number`, counted from 1, and returns true when it was kept. The caller saves the
// screen area first and afterwards redraws or restores it. The number is not checked against
// item_count, which lets add_item pass the slot just past the last item.
bool item_window(EditorState* state, int number, const char* title) {
    MenuItem* item = &state->menu.items[number - 1];
    ItemWindow* w = &state->item;
    w->types[0] = item->item_type;
    w->types[1] = item->prompt_type;
    w->types[2] = item->return_type;
    // Positions past the description field cannot be shown under it; the
    // menu program finds no letter there either, so they count as none.
    w->quick_key = item->quick_key_pos < QUICK_KEY_MAX ? item->quick_key_pos + 1 : 0;
    w->column = 0;
    w->mode = ITEM_MODE_FIELDS;
    // Stays set while the modes wait for keys and is cleared below before either way out.
    state->window_open = true;
    draw_item_window(state, *item, title);
    ModeEnd end = END_NEXT;
    while (end == END_NEXT) {
        switch (w->mode) {
            case ITEM_MODE_FIELDS:
                end = fields_mode(state);
                break;
            case ITEM_MODE_TYPES:
                end = types_mode(state);
                break;
            default:
                end = quick_key_mode(state);
        }
        // F2 goes round the three modes: 1 to 2, 2 to 3 and 3 back to 1. Types and quick key live
        // in state->item and the texts in the form, so nothing is lost on the way.
        if (end == END_NEXT) w->mode = w->mode % 3 + 1;
    }
    state->window_open = false;
    if (end != END_KEEP) return false;
    keep_item(state, item);
    return true;
}

// The new item is filled in at the slot after the last one and, once kept, moved up to stand right
// after the item that was current.
void add_item(EditorState* state) {
    MenuHeader& h = state->menu.header;
    if (h.item_count >= MAX_ITEMS) {
        show_message(state, "Menu Full, Cannot Add New Item");
        return;
    }
    int before = state->current_item;
    int count = h.item_count;
    // The slot may hold an old item, for instance one that delete_item moved to the end, so it is
    // blanked first. It does not count as part of the menu until item_count is raised.
    state->menu.items[count] = blank_menu_item();
    state->current_item = count + 1;
    save_area(1, 3, 23, 75, state->window_save);
    if (!item_window(state, count + 1, " Add Item Window ")) {
        // Esc needs no clean-up in the menu: item_count was not raised, so the slot stays outside
        // it.
        state->current_item = before;
        restore_window(state);
        return;
    }
    h.item_count = static_cast<int8_t>(count + 1);
    state->help.topic[count] = 0;  // its help topic is still to be written
    // With 5 items and item 2 current, count is 5 and before is 2: swapping 5-4, 4-3 and 3-2
    // brings the new item to index 2, number 3, and the items behind it keep their order. When the
    // last item was current the loop does not run.
    for (int i = count; i > before; --i) exchange_slots(state, false, i, i - 1);
    state->current_item = before + 1;
    redraw_screen(state);
}

// A kept item may change the menu behind the window, so the screen is drawn anew; after Esc the
// saved cells are enough.
void edit_item(EditorState* state) {
    save_area(1, 3, 23, 75, state->window_save);
    if (item_window(state, state->current_item, " Edit Item Window "))
        redraw_screen(state);
    else
        restore_window(state);
}

void delete_item(EditorState* state) {
    const WindowColors& c = state->colors;
    MenuHeader& h = state->menu.header;
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
    // A menu keeps at least one item, so current_item has an item to name after each delete.
    if (h.item_count <= 1) {
        show_message(state, "Cannot Delete Last Item");
        return;
    }
    screen_off();
    save_area(1, 30, 3, 50, state->question_save);
    draw_box(1, 30, 3, 50, FRAME_DOUBLE, c.frame);
    put_string("Delete This Item?", 2, 32, c.title);
    screen_on();
    for (;;) {
        int key = editor_wait_key();
        if (key == 'y' || key == 'Y') break;
        // Return is not an answer to this question and just beeps; deleting takes a Y.
        if (key == 'n' || key == 'N' || key == PC_KEY_ESC) {
            restore_area(1, 30, 3, 50, state->question_save);
            return;
        }
        error_beep();
    }
    int count = h.item_count;
    // Swaps the item step by step to the end, its help topic with it, and the lower count then
    // cuts it off. Deleting item 2 of 5 swaps 1-2, 2-3 and 3-4, and the others close up in order.
    for (int i = state->current_item - 1; i < count - 1; ++i)
        exchange_slots(state, false, i, i + 1);
    h.item_count = static_cast<int8_t>(count - 1);
    // After the last item is deleted the one before it becomes current; otherwise the number stays
    // and now means the item that followed.
    if (state->current_item > count - 1) state->current_item = count - 1;
    state->changed = true;
    redraw_screen(state);
}

namespace {

// Draws one row of the working copy, padded to DESCRIPTION_MAX so that it covers a longer text
// drawn there before and the colour of the moving row runs its full width.
void draw_reorder_row(const EditorState* state, int index, bool moving) {
    const MenuItem& item = state->reorder_copy.items[index];
    char text[ITEM_TEXT_SIZE];
    field_text(text, item.description, ITEM_TEXT_SIZE - 1);
    // Measured before the text is changed, because the padding below overwrites its terminator. A
    // rule shows as a line as long as its own text.
    int n = static_cast<int>(std::strlen(text));
    if (item.item_type == ITEM_RULE && state->reorder_copy.header.box_visible == 1)
        std::memset(text, HORIZONTAL, n);
    std::memset(text + n, ' ', DESCRIPTION_MAX - n);
    text[DESCRIPTION_MAX] = '\0';
    put_string(text, 3 + index, 15, moving ? state->colors.entry : state->colors.label);
}

}  // namespace

// All moves are made on copies of the menu and its help topics. Return copies both back, and Esc
// simply leaves them.
void reorder_items(EditorState* state) {
    const WindowColors& c = state->colors;
    if (state->menu.header.item_count < 2) {
        show_message(state, "Cannot Reorder One Item");
        return;
    }
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, PC_KEY_DOWN, PC_KEY_UP, 1, 5);
    screen_off();
    save_area(1, 13, 21, 66, state->window_save);
    state->reorder_copy = state->menu;
    // The topics need a copy of their own because exchange_slots swaps them along with the items.
    std::memcpy(state->help.reorder_topic, state->help.topic, sizeof state->help.topic);
    draw_box(1, 13, 21, 66, FRAME_DOUBLE, c.frame);
    put_char(0xB5, 1, 14, c.frame);
    put_string(" Reorder Item Window ", 1, 15, c.title);
    put_char(0xC6, 1, 36, c.frame);
    put_char(0xC7, 19, 13, c.frame);
    put_repeated(HORIZONTAL, 52, 19, 14, c.frame);
    put_char(0xC2, 19, 40, c.frame);
    put_char(0xB6, 19, 66, c.frame);
    put_string("Return - Save", 20, 21, c.key_legend);
    put_char(0xB3, 20, 40, c.frame);
    put_string("Esc - Exit", 20, 48, c.key_legend);
    put_char(0xCF, 21, 40, c.frame);
    int count = state->reorder_copy.header.item_count;
    // Index, from 0, of the item being moved; its row on the screen is 3 + moving.
    int moving = state->current_item - 1;
    for (int i = 0; i < count; ++i) draw_reorder_row(state, i, i == moving);
    screen_on();
    for (;;) {
        int key = editor_wait_key();
        int step = 0;
        // A click on another item's row moves the item there, place by
        // place, as the arrows would.
        int click_row, click_col, place = -1;
        if (mouse_click_cell(key, &click_row, &click_col) && click_row >= 3 &&
            click_row < 3 + count && click_col >= 15 && click_col < 15 + DESCRIPTION_MAX)
            place = click_row - 3;
        if (place >= 0) {
            // Moving from index 1 to 3 swaps 1-2 and then 2-3, so the items passed over each shift
            // by one and keep their order. A single swap of 1 and 3 would put the other item in
            // the wrong place.
            while (moving != place) {
                int target = moving + (place > moving ? 1 : -1);
                exchange_slots(state, true, moving, target);
                draw_reorder_row(state, moving, false);
                moving = target;
                draw_reorder_row(state, moving, true);
            }
            continue;
        }
        if (key == PC_KEY_UP || key == PC_KEY_LEFT || key == PC_KEY_BACKSPACE) step = -1;
        if (key == PC_KEY_DOWN || key == PC_KEY_RIGHT || key == PC_KEY_SPACE) step = 1;
        if (step != 0) {
            int target = moving + step;
            // The item stops at both ends of the list and does not wrap round.
            if (target < 0 || target >= count) {
                error_beep();
                continue;
            }
            exchange_slots(state, true, moving, target);
            // The old row is redrawn as well, since it now shows the item that was passed.
            draw_reorder_row(state, moving, false);
            moving = target;
            draw_reorder_row(state, moving, true);
        } else if (key == PC_KEY_RETURN) {
            state->menu = state->reorder_copy;
            std::memcpy(state->help.topic, state->help.reorder_topic, sizeof state->help.topic);
            // current_item counts from 1 and follows the item that was moved.
            state->current_item = moving + 1;
            state->changed = true;
            redraw_screen(state);
            return;
        } else if (key == PC_KEY_ESC) {
            // The menu was not touched, so the covered screen is all there is to put back.
            restore_area(1, 13, 21, 66, state->window_save);
            return;
        } else {
            error_beep();
        }
    }
}
