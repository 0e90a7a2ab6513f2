// Loading, saving and printing the menu. Load and Save share the menu
// window, in which the file name is typed and any failure is shown until
// the user corrects the name or leaves. A failed load never touches the
// menu being edited, and a failed save never touches the old file (the
// writer replaces it only once the new contents are on disk). The printout
// goes to the machine's printer device in text mode, one piece at a time,
// so that Esc can stop it between pieces.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"

namespace {

constexpr int HORIZONTAL = 0xC4;
// The status is compared for equality, so a status byte with any other bit set or cleared counts
// as not ready.
constexpr int PRINTER_READY = 0x90;
// This is the high bit of a screen attribute, ORed onto a colour so that the text blinks.
constexpr int BLINK = 0x80;

// The layout expects a word of four letters, as in "Load" and "Save": the word starts in column 9
// and " Menu Window " follows at 13, and in the legend the word is at 23 and "Menu" at 28. A
// longer word would be overwritten.
void draw_menu_window(EditorState* state, const char* word) {
    const WindowColors& c = state->colors;
    screen_off();
    // The area must be saved before the box is drawn over it. The callers put the same rectangle
    // back from window_save, so the coordinates here and there have to change together.
    save_area(4, 5, 9, 74, state->window_save);
    draw_box(4, 5, 9, 74, FRAME_DOUBLE, c.frame);
    put_char(0xB5, 4, 7, c.frame);
    put_char(' ', 4, 8, c.frame);
    put_string(word, 4, 9, c.title);
    put_string(" Menu Window ", 4, 13, c.title);
    put_char(0xC6, 4, 26, c.frame);
    put_string("Menu File Name:", 6, 7, c.label);
    put_char(0xC7, 7, 5, c.frame);
    put_repeated(HORIZONTAL, 68, 7, 6, c.frame);
    put_char(0xC2, 7, 40, c.frame);
    put_char(0xB6, 7, 74, c.frame);
    put_string("Return -", 8, 14, c.key_legend);
    put_string(word, 8, 23, c.key_legend);
    put_string("Menu", 8, 28, c.key_legend);
    put_char(0xB3, 8, 40, c.frame);
    put_string("Esc - Exit", 8, 53, c.key_legend);
    put_char(0xCF, 9, 40, c.frame);
    screen_on();
}

}  // namespace

// Runs the window until the operation succeeds or the user presses Esc, and returns PC_KEY_RETURN
// or EDIT_KEY_FORM_ESC. The word also selects the operation: exactly "Load" reads, anything else
// saves. The window is still on the screen at return, so the caller has to restore or redraw.
int menu_window(EditorState* state, const char* word) {
    bool loading = std::strcmp(word, "Load") == 0;
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, 0, 0, 3, 1);
    // The copy has two uses: Esc puts it back as the file name, and a save passes it on as the
    // name the menu was loaded from. It must stay unchanged while the user retypes the name.
    std::memcpy(state->menu_name_copy, state->menu_file_name, MENU_PATH_SIZE);
    Form* f = &state->form;
    clear_form_fields(f);
    f->exit_key_count = 0;
    f->exit_keys[f->exit_key_count++] = PC_KEY_RETURN;
    f->exit_keys[f->exit_key_count++] = EDIT_KEY_FORM_ESC;
    // The form is a single field on row 6, columns 23 to 72, which gives 50 typing positions. The
    // field, the tab stop and the home position must all name the same start.
    f->top = f->bottom = 6;
    f->left = 23;
    f->right = 72;
    f->tab_stops[0][0] = 6;
    f->tab_stops[0][1] = 23;
    f->tab_count = 1;
    f->home_row = 6;
    f->home_col = 23;
    draw_menu_window(state, word);
    // A load error from start-up is reported only now, with the window already drawn. The flag is
    // cleared first, so the error appears once.
    if (state->load_error_pending) {
        state->load_error_pending = false;
        report_error(state);
    }
    // Each pass puts the current name into the field again, so after a failure the user corrects
    // the name just typed instead of starting over.
    for (;;) {
        form_put_field(f, state->menu_file_name, MENU_NAME_MAX, 6, 23, state->colors.entry, 13);
        f->row = 6;
        f->col = 23;
        form_edit(f);
        // The form has just two exit keys, so anything but Return is Esc.
        if (f->exit_key != PC_KEY_RETURN) {
            std::memcpy(state->menu_file_name, state->menu_name_copy, MENU_PATH_SIZE);
            return EDIT_KEY_FORM_ESC;
        }
        copy_field_text(f, state->menu_file_name, MENU_NAME_MAX, 6, 23);
        int status;
        if (loading) {
            state->io_operation = OP_LOAD;
            status = read_menu_file(state->menu_file_name, &state->menu.header, state->menu.items);
            // The slots' topic numbers are reset only after a good read. After a failed one they
            // must go on describing the menu still in memory.
            if (status == IO_OK) help_follow_menu_file(state);
        } else {
            state->io_operation = OP_SAVE;
            // The typed name is compared with the one from before the window opened. Only when
            // both are the same file may the help file be rewritten in the items' order.
            status = save_menu_and_help(state, state->menu_name_copy);
        }
        // The status has to be stored before report_error, which takes the failure from the state
        // together with io_operation.
        state->io_status = status;
        if (status == IO_OK) return PC_KEY_RETURN;
        report_error(state);
    }
}

// After a load the highlight goes to item 1, since the old position may lie beyond the new menu's
// last item, and the full redraw also removes the window. After Esc only the area under the window
// is put back, and the changed flag keeps its value.
void load_menu(EditorState* state) {
    int before = state->current_item;
    if (menu_window(state, "Load") == PC_KEY_RETURN) {
        state->current_item = 1;
        redraw_screen(state);
        state->changed = false;
    } else {
        state->current_item = before;
        restore_area(4, 5, 9, 74, state->window_save);
    }
}

// A name typed here serves this one save. The remembered name is put back afterwards, so saving a
// copy under another name leaves the editor on the menu it had, and the next save offers the
// earlier name again.
void save_menu(EditorState* state) {
    char remembered[MENU_PATH_SIZE];
    std::memcpy(remembered, state->menu_file_name, MENU_PATH_SIZE);
    int key = menu_window(state, "Save");
    restore_area(4, 5, 9, 74, state->window_save);
    if (key == PC_KEY_RETURN) state->changed = false;
    std::memcpy(state->menu_file_name, remembered, MENU_PATH_SIZE);
}

// ------------------------------------------------------------------ print

namespace {

// The stored types count from 1, so type_name looks up value - 1. The table lengths are repeated
// as plain numbers in print_item and must be changed there too.
constexpr const char* ITEM_TYPE_NAMES[4] = {"Command", "Menu", "Comment", "Rule Comment"};
constexpr const char* PROMPT_TYPE_NAMES[4] = {"None", "Command", "Parameters", "Both"};
constexpr const char* RETURN_TYPE_NAMES[5] = {"None", "Any Key", "EXIT", "Terminate", "Logoff"};

// Colour lines of the report: text and the setting it names.
struct ColorLine {
    const char* label;
    int setting;
};
// The order here is the order on paper and is independent of the setting numbers, because each
// line carries its own index into the settings array.
constexpr ColorLine COLOR_LINES[COLOR_SETTINGS] = {
    {"    Heading Color:                    ", SET_HEADING},
    {"    Date/Level/Time Color:            ", SET_STATUS},
    {"    Screen Messages Color:            ", SET_MESSAGES},
    {"    Selected Item Foreground Color:   ", SET_SELECTED_FG},
    {"    Selected Item Background Color:   ", SET_SELECTED_BG},
    {"    Unselected Item Foreground Color: ", SET_UNSELECTED_FG},
    {"    Unselected Item Background Color: ", SET_UNSELECTED_BG},
    {"    Outer Frame Foreground Color:     ", SET_OUTER_FG},
    {"    Outer Frame Background Color:     ", SET_OUTER_BG},
    {"    Inner Frame Foreground Color:     ", SET_INNER_FG},
    {"    Inner Frame Background Color:     ", SET_INNER_BG},
    {"    Inner Frame Shadow Color:         ", SET_SHADOW},
    {"    Quick Key Foreground Color:       ", SET_QUICK_FG},
    {"    Quick Key Background Color:       ", SET_QUICK_BG},
    {"    Comment Item Foreground Color:    ", SET_COMMENT_FG},
    {"    Comment Item Background Color:    ", SET_COMMENT_BG},
    {"    User Prompt Message Color:        ", SET_PROMPT},
};

constexpr char RULE[] =
    "    ----------------------------------------------------------------------------\n";

// Writes `count` bytes as one piece of the report; the printer may be
// sent bytes that are no text (a NUL left in a field by another program).
void print_bytes(EditorState* state, const char* bytes, int count) {
    if (state->print_status != PRINT_GOING_ON) return;  // the device is closed already
    // Cleared before every piece, so that a value found after the write belongs to this write.
    state->printer_error = 0;
    // The clock is refreshed here because the command loop does not run during a printout.
    if (state->date_line_shown) refresh_date_time(&state->clock);
    // One key is taken per piece. Esc cancels before the piece is written, and any other key is
    // dropped.
    int key = read_key_now();
    if (key == PC_KEY_ESC) state->print_status = PRINT_CANCELLED;
    if (state->print_status == PRINT_GOING_ON) {
        int done = 0;
        int error = dos_write(state->print_handle, bytes, count, &done);
        // A write can fail in three ways: an error code, fewer bytes taken than asked, or a
        // printer error recorded in the state during the call.
        if (error != DOS_OK || done < count || state->printer_error != 0)
            state->print_status = PRINT_PRINTER_ERROR;
    }
    // A stopped report closes its handle here, whether it was cancelled or failed. With the check
    // at the top this happens once, so callers just return and must not close it again.
    if (state->print_status != PRINT_GOING_ON) dos_close(state->print_handle);
}

// Formats one piece and prints it unless the report has already stopped.
bool printf_piece(EditorState* state, const char* format, ...) {
    if (state->print_status != PRINT_GOING_ON) return false;
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) n = 0;
    // vsnprintf returns the length the whole text would have had. A text of 300 characters gives
    // 300, but only 255 are in the buffer, so the count is cut to that.
    if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
    print_bytes(state, text, n);
    return state->print_status == PRINT_GOING_ON;
}

// The result tells whether the report may go on, which lets callers chain pieces with && and stop
// at the first one that fails.
bool piece(EditorState* state, const char* text) {
    if (state->print_status != PRINT_GOING_ON) return false;
    print_line(state, text);
    return state->print_status == PRINT_GOING_ON;
}

// A type byte outside its table is printed as its number.
const char* type_name(char* out, const char* const* names, int count, uint8_t value) {
    // With four names, 1 to 4 give a name, while 0 or 5 is written as digits into `out`, which
    // must have room for 8 bytes.
    if (value >= 1 && value <= count) return names[value - 1];
    std::snprintf(out, 8, "%d", value);
    return out;
}

bool print_item(EditorState* state, const MenuItem& item) {
    // The four extra bytes are for the emphasis codes, at most two characters before the letter
    // and two after it.
    char description[ITEM_TEXT_SIZE + 4];
    field_text(description, item.description, ITEM_TEXT_SIZE - 1);
    int length = static_cast<int>(std::strlen(description));
    bool selectable = item.item_type == ITEM_COMMAND || item.item_type == ITEM_MENU;
    // The position counts from 0 in the untrimmed description. One at or past the end of the text
    // is ignored, as description[at] would then not be a letter of it.
    if (selectable && item.quick_key_pos != NO_QUICK_KEY && item.quick_key_pos < length) {
        // The printer prints the quick key letter emphasised.
        int at = item.quick_key_pos;
        char marked[ITEM_TEXT_SIZE + 4];
        // For "Backup" with position 2 this gives "Ba", the code that turns emphasis on, "c", the
        // code that turns it off, and "kup".
        std::snprintf(marked, sizeof marked, "%.*s%s%c%s%s", at, description, state->emphasis_on,
                      description[at], state->emphasis_off, description + at + 1);
        std::memcpy(description, marked, sizeof marked);
    }
    // Trimming must wait until the letter is marked, because removing leading blanks earlier would
    // shift the quick key position.
    trim_left(description);
    // One buffer is enough for all three types, since each name is printed before the next is
    // looked up.
    char name[8];
    if (!printf_piece(state, "    Item Description:       %s", description) ||
        !printf_piece(state, "\n    Item Type:              %s\n",
                      type_name(name, ITEM_TYPE_NAMES, 4, item.item_type)) ||
        !printf_piece(state, "    Prompt Type:            %s\n",
                      type_name(name, PROMPT_TYPE_NAMES, 4, item.prompt_type)) ||
        !printf_piece(state, "    Return Type:            %s\n",
                      type_name(name, RETURN_TYPE_NAMES, 5, item.return_type)))
        return false;
    const struct {
        const char* label;
        const char* field;
    } texts[] = {
        {"    Command Line Prompt:    ", item.command_prompt},
        {"    Command Line:           ", item.command_line},
        {"    Parameters Line Prompt: ", item.parameters_prompt},
        {"    Parameters Line:        ", item.parameters_line},
    };
    char text[ITEM_TEXT_SIZE];
    for (const auto& line : texts)
        if (!printf_piece(state, "%s%s\n", line.label,
                          field_text(text, line.field, ITEM_TEXT_SIZE - 1)))
            return false;
    // The password itself never reaches the paper.
    bool has_password = !password_is_blank(item.password);
    // The asterisks are always ten, so the printout does not show the password's length. The
    // result can be ignored here: after a stop the following pieces do nothing and the final
    // return gives false.
    printf_piece(state, "    Password:               %s", has_password ? "**********" : "");
    // The rights and the drive go out as stored, whatever bytes they hold.
    char rights[64];
    int n = std::snprintf(rights, sizeof rights, "\n    Access Rights:          ");
    // Copied by size and sent with an explicit count, because %s would end at the first NUL among
    // the rights.
    std::memcpy(rights + n, item.access_rights, ACCESS_RIGHTS_SIZE);
    print_bytes(state, rights, n + ACCESS_RIGHTS_SIZE);
    char diskette[96];
    n = std::snprintf(diskette, sizeof diskette, "\n    Insert Diskette:        ");
    diskette[n++] = item.diskette_drive;
    // The label, drive, message caption and newline take 45 bytes, which leaves 50 for the message
    // and one for the terminator. The count sent is the full length snprintf asked for, so
    // `diskette` has to grow if the message field ever outgrows that.
    n += std::snprintf(diskette + n, sizeof diskette - n, "     Message: %s\n",
                       field_text(text, item.diskette_message, DISKETTE_MESSAGE_SIZE - 1));
    print_bytes(state, diskette, n);
    return piece(state, "\n\n") && piece(state, RULE);
}

}  // namespace

void print_line(EditorState* state, const char* text) {
    print_bytes(state, text, static_cast<int>(std::strlen(text)));
}

// Returns nothing, so a caller that must know whether the report stopped has to look at
// print_status.
void print_page_header(EditorState* state) {
    ++state->page_number;
    // The first page starts where the paper stands; only later pages need a form feed.
    if (state->page_number >= 2 && !piece(state, state->form_feed)) return;
    // Without the date line print_bytes does not refresh the clock, so date and time are left
    // blank.
    const char* date = state->date_line_shown ? state->clock.date_text : "";
    const char* time = state->date_line_shown ? state->clock.time_text : "";
    char line[128];
    int n = std::snprintf(line, sizeof line, "    %s", date);
    int date_length = static_cast<int>(std::strlen(date));
    // Date and padding together fill 35 columns after the margin of 4, so "Page:" starts at the
    // same place for any date length. A date of 10 characters gets 25 blanks.
    for (int i = 0; i < 35 - date_length; ++i) line[n++] = ' ';
    n += std::snprintf(line + n, sizeof line - n, "Page: %d", state->page_number);
    int time_length = static_cast<int>(std::strlen(time));
    while (n + time_length < 80) line[n++] = ' ';
    std::snprintf(line + n, sizeof line - n, "%s", time);
    if (!piece(state, line) || !piece(state, "\n\n")) return;
    for (int k = 0; k < HEADING_LINES; ++k) {
        char heading[HEADING_SIZE];
        field_text(heading, state->menu.header.heading[k], HEADING_SIZE - 1);
        trim_left(heading);
        trim_right(heading);
        // Centres the trimmed heading: 27 characters get (87 - 27) / 2 = 30 blanks, written by %*s
        // with an empty string.
        int blanks = (87 - static_cast<int>(std::strlen(heading))) / 2;
        if (!printf_piece(state, "%*s%s\n", blanks, "", heading)) return;
    }
    piece(state, "\n") && piece(state, RULE);
}

// Prints the menu as it is in memory, including unsaved changes, and returns the final
// print_status. The early returns below need no close, as print_bytes has already done it when a
// piece fails.
int print_menu(EditorState* state) {
    state->print_status = PRINT_GOING_ON;
    state->page_number = 0;
    state->printer_error = 0;
    if (dos_open("PRN", DOS_WRITE, &state->print_handle) != DOS_OK) {
        state->print_status = PRINT_PRINTER_ERROR;
        return state->print_status;
    }
    const MenuHeader& h = state->menu.header;
    print_page_header(state);
    char text[MENU_PATH_SIZE];
    if (!piece(state, "\n    Menu File Name\n") || !piece(state, "    --------------\n") ||
        !printf_piece(state, "    %s\n\n\n", state->menu_file_name) ||
        !piece(state, "    Info/Help File Name\n") || !piece(state, "    -------------------\n") ||
        !printf_piece(state, "    %s\n\n\n", field_text(text, h.help_file, MENU_NAME_MAX)) ||
        !piece(state, "    Color Selections\n") || !piece(state, "    ----------------\n"))
        return state->print_status;
    uint8_t settings[COLOR_SETTINGS];
    // The header's packed colours are split into single settings, so that foreground and
    // background can each be printed by name.
    colors_to_settings(h, settings);
    for (const ColorLine& line : COLOR_LINES)
        if (!printf_piece(state, "%s%s\n", line.label, COLOR_NAMES[settings[line.setting]]))
            return state->print_status;
    if (!piece(state, "\n\n    Menu Selection Items\n") || !piece(state, RULE))
        return state->print_status;
    for (int n = 0; n < h.item_count && n < MAX_ITEMS; ++n) {
        // The first item shares a page with the file names and colours; after it come four to a
        // page: items 2 to 5, 6 to 9, 10 to 13, and the rest from 14.
        if (n == 1 || n == 5 || n == 9 || n == 13) {
            print_page_header(state);
            if (state->print_status != PRINT_GOING_ON) return state->print_status;
        }
        if (!print_item(state, state->menu.items[n])) return state->print_status;
    }
    char end[64];
    std::snprintf(end, sizeof end, "\n    *** End of Menu File ***\n%s", state->form_feed);
    // A print command that fails or never takes the job says so at the close.
    if (piece(state, end) && dos_close(state->print_handle) != DOS_OK)
        state->print_status = PRINT_PRINTER_ERROR;
    return state->print_status;
}

void print_command(EditorState* state) {
    const WindowColors& c = state->colors;
    state->io_operation = OP_PRINT;
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, 0, 0, 0, 0, 1, 1);
    screen_off();
    // Saves columns 29 to 50, wider than the question box, because the printing box drawn later
    // covers that width. One saved area then serves both.
    save_area(1, 29, 3, 50, state->question_save);
    draw_box(1, 30, 3, 49, FRAME_DOUBLE, c.frame);
    put_string("Print Menu File?", 2, 32, c.title);
    screen_on();
    for (;;) {
        int key = editor_wait_key();
        if (key == 'n' || key == 'N' || key == PC_KEY_ESC) break;
        if (key != 'y' && key != 'Y') {
            error_beep();
            continue;
        }
        state->io_operation = OP_PRINT;
        // Checked before anything is opened. If the printer is not ready the question stays on the
        // screen, and Y tries again.
        if (printer_status(0) != PRINTER_READY) {
            state->io_status = PRINT_PRINTER_ERROR;
            report_error(state);
            continue;
        }
        screen_off();
        draw_box(1, 29, 3, 50, FRAME_DOUBLE, c.frame);
        put_string("Printing Menu File", 2, 31, c.title | BLINK);
        screen_on();
        int status = print_menu(state);
        // A finished and a cancelled report both end the command; only a printer error returns to
        // the question.
        if (status != PRINT_PRINTER_ERROR) break;
        // Blanks the 20 columns inside the wide frame first, because "Printing Menu File" is
        // longer than the question and its ends would remain visible.
        put_repeated(' ', 20, 2, 30, c.frame);
        put_string("Print Menu File?", 2, 32, c.title);
        state->io_status = PRINT_PRINTER_ERROR;
        report_error(state);
    }
    restore_area(1, 29, 3, 50, state->question_save);
}
