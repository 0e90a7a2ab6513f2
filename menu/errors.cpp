// Error reporting: the one table that turns an (error group, code) pair into
// the message the user sees, the message box on the bottom rows that waits
// for Esc, and the built-in one-item menu shown when a root menu cannot be
// loaded.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kit/video.h"
#include "kit/window.h"
#include "menu/menu.h"

namespace {

struct ErrorText {
    int group;
    int code;
    const char* text;
};

// Looked up by group and code together: code 1 occurs under both GROUP_HELP and GROUP_PASSWORD, so
// neither number alone picks a message.
constexpr ErrorText ERROR_TABLE[] = {
    {GROUP_STACK, STACK_OPEN_ERROR, "Error Opening Stack File"},
    {GROUP_STACK, STACK_READ_ERROR, "Error Reading Stack File"},
    {GROUP_STACK, STACK_WRITE_ERROR, "Error Writing Stack File"},
    {GROUP_HELP, 1, "Sorry, Help Is Not Available"},
    {GROUP_HELP, 2, "Error Reading Help File"},
    {GROUP_MENU_FILE, MENU_OPEN_ERROR, "Error Opening Menu File"},
    {GROUP_MENU_FILE, MENU_READ_ERROR, "Error Reading Menu File"},
    {GROUP_MENU_FILE, MENU_INVALID, "Invalid Menu File"},
    {GROUP_MENU_FILE, MENU_ACCESS_DENIED, "Access To Menu Is Denied"},
    {GROUP_PASSWORD, 1, "Invalid Password"},
    {GROUP_COMMAND, COMMAND_NO_MEMORY, "Not Enough Memory To Run Program"},
    {GROUP_COMMAND, COMMAND_BAD, "Invalid DOS Command Issued"},
    {GROUP_COMMAND, COMMAND_BLANK, "Blank DOS Command Issued"},
};

constexpr const char* ESC_TO_CONTINUE = " - Esc To Continue";

// The size is that of the whole destination and at least 1. Longer text is cut to size - 1
// characters; shorter text leaves the rest of the field zeroed, as strncpy pads.
void set_text(char* to, const char* from, int size) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

}  // namespace

// Returns null for a pair without an entry, which report_error takes as the sign to keep its
// numeric text.
const char* error_message(int group, int code) {
    for (const ErrorText& e : ERROR_TABLE)
        if (e.group == group && e.code == code) return e.text;
    return nullptr;
}

// Callers set error_group and error_code in the menu state first; both are read here and left as
// they were.
void report_error() {
    MenuState& m = menu_state();
    char text[64];
    // The two numbers are printed without a separator: group 9, code 4 ends in "94".
    std::snprintf(text, sizeof text, "Unknown Error Occured: %d%d", m.error_group, m.error_code);
    if (const char* known = error_message(m.error_group, m.error_code))
        set_text(text, known, sizeof text);
    show_message(text);
}

// Blocks until Esc or the idle logoff, and leaves that key in last_key for the caller.
void show_message(const char* text) {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    cursor_push();
    save_prompt_area();
    for (int c = 10; c < 68; ++c) put_char(196, 22, c, h.outer_frame_color);
    // Plain frame characters over the compartment columns turn the bottom rows into one undivided
    // box.
    for (int c : {26, 48, 67}) put_char(205, 24, c, h.outer_frame_color);
    for (int c = 3; c < 79; ++c) put_char(' ', 23, c, h.message_color);
    error_beep();
    char line[128];
    std::snprintf(line, sizeof line, "%s%s", text, ESC_TO_CONTINUE);
    // Centred by length: "Invalid Password" with its 18-character suffix is 34 long, so it starts
    // at (81 - 34) / 2 = 23.
    put_string(line, 23, (81 - static_cast<int>(std::strlen(line))) / 2, h.message_color);
    mouse_init(13, 27, 0, 0, 0, 0, 1, 1);
    do {
        m.last_key = menu_key_reader();
        if (m.last_key != PC_KEY_ESC && m.last_key != KEY_IDLE_LOGOFF) error_beep();
    } while (m.last_key != PC_KEY_ESC && m.last_key != KEY_IDLE_LOGOFF);
    mouse_init(13, 27, 0, 0, 0, 0, 1, 1);
    mouse_resume();
    // On the idle logoff the box stays up, and neither the saved area nor the cursor is popped.
    if (m.last_key == KEY_IDLE_LOGOFF) return;
    restore_prompt_area();
    cursor_pop();
}

// Fills the same state load_menu would, but without touching the disk.
void build_error_menu() {
    MenuState& m = menu_state();
    MenuHeader& h = m.header;
    set_text(h.heading[0], "TAVOMENU Menu System", HEADING_SIZE);
    set_text(h.heading[1], "Error Loading Root Menu From Disk", HEADING_SIZE);
    set_text(h.heading[2], "Error Menu", HEADING_SIZE);
    std::memset(h.help_file, 0, sizeof h.help_file);
    h.item_width = 20;
    h.box_visible = 1;
    h.outer_frame_color = h.inner_frame_color = h.unselected_color = 0x07;
    h.selected_color = h.status_color = h.heading_color = h.message_color = 0x0F;
    // Attribute 0 is black on black; the single item has no quick key, comment or prompt to show.
    h.shadow_color = h.quick_key_color = h.comment_color = h.prompt_color = 0;
    m.visible_count = 1;
    m.stack.current_item = 1;
    ItemSlot& s = m.items[0];
    std::memset(&s, 0, sizeof s);
    s.file_ordinal = 1;
    s.item_type = ITEM_MENU;
    s.prompt_type = PROMPT_NONE;
    s.return_type = RETURN_NONE;
    // Blanks, not the zeros left by memset, mark an item without a password, so select_item asks
    // for none.
    std::memset(s.password, ' ', PASSWORD_SIZE);
    set_text(s.description, "TAVOMENU System Menu", ITEM_TEXT_SIZE);
    set_text(s.command_line, "A:\\MENU\\CONFIG.MNU", ITEM_TEXT_SIZE);
    s.quick_key_pos = NO_QUICK_KEY;
    s.diskette_drive = 'A';
    // With drive A, prompt_diskette asks "Insert Menu System disk in drive A and press any key"
    // before select_item opens the submenu.
    set_text(s.diskette_message, "Menu System", DISKETTE_MESSAGE_SIZE);
}
