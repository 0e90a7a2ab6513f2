// Moving in the menu tree (a submenu, back one level, back to the root),
// logging off from the root menu, item passwords and the help of an item.
// The path from the root to the menu shown is the stack in the stack file.
#include <cstring>
#include <initializer_list>

#include "kit/form.h"
#include "kit/video.h"
#include "kit/viewer.h"
#include "kit/window.h"
#include "menu/menu.h"
#include "menu/pick_list_kit.h"

namespace {

// The menu screen with its box, shown at once: a message is about to stand
// over it, and the pick list would draw the box only after that message.
void draw_menu_screen_now() {
    MenuState& m = menu_state();
    draw_menu_screen();
    pick_list_draw(&m.pick_list);
    m.pick_list.draw_on_entry = 0;
}

}  // namespace

void open_submenu() {
    MenuState& m = menu_state();
    const ItemSlot& item = m.items[m.stack.current_item - 1];
    char path[STACK_MENU_PATH_SIZE];
    std::memcpy(path, item.command_line, STACK_MENU_PATH_SIZE - 1);
    path[STACK_MENU_PATH_SIZE - 1] = '\0';
    push_level(&m.stack);
    std::memcpy(m.stack.current_menu, path, sizeof path);
    m.stack.current_item = 1;
    load_menu();
    if (m.error_code == 0) {
        draw_menu_screen();
        return;
    }
    int failed = m.error_code;
    pop_level(&m.stack);
    load_menu();
    if (m.error_code != 0) {
        // The parent cannot be read back either (the error menu's own
        // parent, or a diskette taken out): keep a menu the user can use.
        build_error_menu();
        draw_menu_screen_now();
    }
    m.error_group = GROUP_MENU_FILE;
    m.error_code = failed;
    report_error();
}

void on_escape() {
    MenuState& m = menu_state();
    if (m.stack.state.level > 0) {
        m.key_unhandled = false;
        pop_level(&m.stack);
        load_menu();
        if (m.error_code != 0) {
            m.stack.state.level = 1;
            on_home();
        } else {
            draw_menu_screen();
        }
    } else if (m.config.logon_mode == 'Y') {
        log_off();
    }
}

void on_home() {
    MenuState& m = menu_state();
    if (m.stack.state.level <= 0) return;
    m.key_unhandled = false;
    m.stack.state.level = 1;
    pop_level(&m.stack);
    load_menu();
    if (m.error_code != 0) {
        int failed = m.error_code;
        build_error_menu();
        draw_menu_screen_now();
        m.error_group = GROUP_MENU_FILE;
        m.error_code = failed;
        report_error();
    } else {
        draw_menu_screen();
    }
}

void prompt_password() {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    Form& f = m.form;
    init_prompt_form(43, 52);
    open_prompt_row();
    put_string("Enter Password:", 23, 27, h.message_color);
    std::memset(m.scratch, ' ', PASSWORD_SIZE);
    m.scratch[PASSWORD_SIZE] = '\0';
    form_put_field(&f, m.scratch, PASSWORD_SIZE, 23, 43, h.message_color, 19);
    mouse_setup(13, 27, 333, 331, 0, 0, 3, 1);
    form_edit(&f);
    if (f.exit_key == KEY_IDLE_LOGOFF) return;
    if (f.exit_key == PC_KEY_RETURN) form_get_field(&f, m.scratch, PASSWORD_SIZE, 23, 43);
    restore_prompt_area();
}

void show_item_help(int topic) {
    MenuState& m = menu_state();
    m.error_group = GROUP_HELP;
    m.error_code = 0;
    m.help_active = true;
    if (topic >= 1 && topic <= MAX_ITEMS) {
        char path[MENU_PATH_SIZE];
        std::memcpy(path, m.header.help_file, sizeof path);
        path[sizeof path - 1] = '\0';
        m.error_code = view_text_file(path, topic, m.header.message_color,
                                      m.header.outer_frame_color, m.header.message_color);
    } else {
        m.error_code = 2;
    }
    if (m.error_code != 0) report_error();
    m.help_active = false;
}
