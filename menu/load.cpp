// Loading a menu file into the item table: the header as read, the visible
// items in file order with their passwords decoded and their file ordinals,
// and a current item that can be chosen. In logon mode the items the user
// has no right to see are left out here and nowhere else.
#include <cstdio>
#include <cstring>

#include "menu/menu.h"
#include "platform/dos/audit.h"
#include "platform/dos/dos.h"

namespace {

bool selectable(const ItemSlot& slot) {
    return slot.item_type < ITEM_COMMENT;
}

void copy_text(char* to, const char* from, int size) {
    std::memcpy(to, from, size);
    to[size - 1] = '\0';
}

void fill_slot(ItemSlot* slot, const MenuItem& item, int ordinal) {
    slot->item_type = item.item_type;
    slot->prompt_type = item.prompt_type;
    slot->return_type = item.return_type;
    std::memcpy(slot->password, item.password, PASSWORD_SIZE);
    copy_text(slot->description, item.description, ITEM_TEXT_SIZE);
    copy_text(slot->command_prompt, item.command_prompt, ITEM_TEXT_SIZE);
    copy_text(slot->command_line, item.command_line, ITEM_TEXT_SIZE);
    copy_text(slot->parameters_prompt, item.parameters_prompt, ITEM_TEXT_SIZE);
    copy_text(slot->parameters_line, item.parameters_line, ITEM_TEXT_SIZE);
    slot->quick_key_pos = item.quick_key_pos;
    slot->diskette_drive = item.diskette_drive;
    copy_text(slot->diskette_message, item.diskette_message, DISKETTE_MESSAGE_SIZE);
    slot->file_ordinal = static_cast<uint8_t>(ordinal);
}

// Reads the items of an open file; the error code of group 3.
int read_items(MenuState& m, int handle) {
    uint8_t bytes[MENU_RECORD_SIZE];
    int done = 0;
    if (dos_read(handle, bytes, MENU_RECORD_SIZE, &done) != DOS_OK || done != MENU_RECORD_SIZE)
        return MENU_READ_ERROR;
    decode_menu_header(bytes, &m.header);
    m.visible_count = 0;
    if (m.header.item_count < 1 || m.header.item_count > MAX_ITEMS) return MENU_READ_ERROR;
    bool logon = m.config.logon_mode == 'Y';
    // All the item records in one read: a record cut short is the same
    // invalid menu as before, and the menu comes up with one call, not 16.
    uint8_t records[MAX_ITEMS * MENU_RECORD_SIZE];
    int wanted = m.header.item_count * MENU_RECORD_SIZE, got = 0;
    while (got < wanted) {
        if (dos_read(handle, records + got, wanted - got, &done) != DOS_OK) return MENU_INVALID;
        if (done <= 0) break;
        got += done;
    }
    for (int ordinal = 1; ordinal <= m.header.item_count; ++ordinal) {
        if (got < ordinal * MENU_RECORD_SIZE) return MENU_INVALID;
        MenuItem item;
        decode_menu_item(records + (ordinal - 1) * MENU_RECORD_SIZE, &item);
        if (!password_is_blank(item.password))
            unscramble_password(item.password, m.header.password_key);
        if (logon && !item_visible(item.access_rights, m.stack.state.user_rights)) continue;
        fill_slot(&m.items[m.visible_count++], item, ordinal);
    }
    return m.visible_count == 0 ? MENU_ACCESS_DENIED : 0;
}

// The current item must be one the user can choose. A comment restored as
// current gives way to the next selectable item after it, then to the first
// one before it; only a menu without any selectable item is invalid. A
// current item beyond the menu's end starts the search at item 1.
int settle_current_item(MenuState& m) {
    int& current = m.stack.current_item;
    int start = (current >= 1 && current <= m.visible_count) ? current : 1;
    if (selectable(m.items[start - 1])) {
        if (start != current) current = start;
        return 0;
    }
    for (int step = 1; step < m.visible_count; ++step) {
        int n = (start - 1 + step) % m.visible_count + 1;
        if (selectable(m.items[n - 1])) {
            current = n;
            return 0;
        }
    }
    return MENU_INVALID;
}

}  // namespace

bool item_visible(const char access_rights[ACCESS_RIGHTS_SIZE],
                  const char user_rights[STACK_USER_RIGHTS_SIZE]) {
    bool restricted = false;
    for (int i = 0; i < ACCESS_RIGHTS_SIZE; ++i) {
        if (access_rights[i] == ' ') continue;
        restricted = true;
        if (std::memchr(user_rights, access_rights[i], STACK_USER_RIGHTS_SIZE)) return true;
    }
    return !restricted;
}

void load_menu() {
    MenuState& m = menu_state();
    refresh_config();
    m.error_group = GROUP_MENU_FILE;
    m.error_code = 0;
    int handle = -1;
    // A save of this menu with its help file that a kill cut short is
    // finished first: the items and their help are of one version.
    dos_finish_replaces(m.stack.current_menu);
    if (dos_open(m.stack.current_menu, DOS_READ, &handle) != DOS_OK) {
        m.error_code = MENU_OPEN_ERROR;
        return;
    }
    m.error_code = read_items(m, handle);
    dos_close(handle);
    if (m.error_code == MENU_ACCESS_DENIED) {
        char rights[STACK_USER_RIGHTS_SIZE + 1];
        user_rights_text(rights);
        char menu[STACK_MENU_PATH_SIZE + 1];
        std::snprintf(menu, sizeof menu, "%.*s", STACK_MENU_PATH_SIZE, m.stack.current_menu);
        audit_refused(rights, "no-right", menu);
    }
    if (m.error_code == 0) m.error_code = settle_current_item(m);
}
