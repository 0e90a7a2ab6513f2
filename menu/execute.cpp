// Choosing an item: its password, the diskette it needs, the command and
// parameters the user may edit, and the command line handed to the loader
// with the action its return type asks for. The menu program never runs a
// command itself.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kit/form.h"
#include "kit/video.h"
#include "kit/window.h"
#include "menu/menu.h"
#include "platform/dos/audit.h"
#include "platform/dos/bytes.h"
#include "platform/dos/dos.h"

namespace {

constexpr int COMPARTMENT_COLUMNS[] = {26, 48, 67};

void trim(char* text) {
    trim_right(text);
    trim_left(text);
}

}  // namespace

void open_prompt_row() {
    const MenuHeader& h = menu_state().header;
    save_prompt_area();
    for (int c : COMPARTMENT_COLUMNS) {
        put_char(196, 22, c, h.outer_frame_color);
        put_char(205, 24, c, h.outer_frame_color);
    }
    for (int c = 3; c < 79; ++c) put_char(' ', 23, c, h.message_color);
}

void init_prompt_form(int left, int right, uint8_t fill_char) {
    Form* f = &menu_state().form;
    f->fill_char = fill_char;
    form_init(f);
    f->key_map[3][0] = PC_KEY_F10;
    f->key_map[3][1] = PC_KEY_F10 - 1;
    f->key_map[4][0] = PC_KEY_ESC;
    f->key_map[4][1] = PC_KEY_F10;
    f->key_map[5][0] = PC_KEY_CTRL_END;
    f->key_map[5][1] = PC_KEY_ESC;
    f->key_map_count = 6;
    f->key_reader = menu_key_reader;
    f->exit_keys[0] = KEY_IDLE_LOGOFF;
    f->exit_keys[1] = PC_KEY_RETURN;
    f->exit_keys[2] = PC_KEY_F10;
    f->exit_key_count = 3;
    f->row = f->home_row = f->top = f->bottom = 23;
    f->col = f->home_col = f->left = left;
    f->right = right;
    f->tab_count = 1;
    f->tab_stops[0][0] = 23;
    f->tab_stops[0][1] = left;
}

namespace {

void prompt_line(char* buffer, const char* prompt_text, const char* fixed_label, int label_col) {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    Form& f = m.form;
    init_prompt_form(16, 16 + PROMPT_FIELD_LENGTH - 1, ' ');
    open_prompt_row();
    char label[ITEM_TEXT_SIZE];
    std::snprintf(label, sizeof label, "%.50s", prompt_text);
    trim_right(label);
    if (label[0])
        put_string(label, 22, (81 - static_cast<int>(std::strlen(label))) / 2, h.prompt_color);
    else
        put_string(fixed_label, 22, label_col, h.prompt_color);
    form_put_field(&f, buffer, PROMPT_FIELD_LENGTH, 23, 16, h.message_color, 1);
    mouse_setup(13, 27, 333, 331, 0, 0, 3, 1);
    form_edit(&f);
    if (f.exit_key == KEY_IDLE_LOGOFF) return;
    if (f.exit_key == PC_KEY_RETURN) form_get_field(&f, buffer, PROMPT_FIELD_LENGTH, 23, 16);
    restore_prompt_area();
}

bool cancelled(int key) {
    return key == PC_KEY_F10 || key == KEY_IDLE_LOGOFF;
}

// With the machine's prompts locked, text typed at a prompt is data for the
// command: a line that the interpreter would redirect, pipe or split into
// commands is refused before anything is written. What the menu's author
// put there and the user left as it was stands.
bool typed_text_allowed(const char* typed, const char* as_given) {
    if (!machine_prompts_locked() || prompt_text_is_data(typed)) return true;
    char a[COMMAND_BUFFER_SIZE], b[COMMAND_BUFFER_SIZE];
    std::snprintf(a, sizeof a, "%s", typed);
    std::snprintf(b, sizeof b, "%.*s", PROMPT_FIELD_LENGTH, as_given);
    trim(a);
    trim(b);
    return std::strcmp(a, b) == 0;
}

void refuse_typed_line(const char* typed) {
    MenuState& m = menu_state();
    char rights[STACK_USER_RIGHTS_SIZE + 1];
    user_rights_text(rights);
    char line[COMMAND_BUFFER_SIZE];
    std::snprintf(line, sizeof line, "%s", typed);
    trim(line);
    audit_refused(rights, "locked-prompt", line);
    m.error_group = GROUP_COMMAND;
    m.error_code = COMMAND_BAD;
    report_error();
}

// The action for a return type, or 0 when the command is blank and the run
// goes on.
int action_for(int return_type, bool tail_empty, bool logon_mode) {
    switch (return_type) {
        case RETURN_EXIT:
            return tail_empty ? ACTION_SHELL : ACTION_RUN_SHELL;
        case RETURN_TERMINATE:
            return tail_empty ? ACTION_EXIT : ACTION_RUN_EXIT;
        case RETURN_LOGOFF:
            if (!logon_mode) return 0;
            return tail_empty ? ACTION_LOGOFF : ACTION_RUN_LOGOFF;
        case RETURN_ANY_KEY:
            return tail_empty ? 0 : ACTION_RUN_WAIT;
        default:
            return tail_empty ? 0 : ACTION_RUN;  // None, and types no editor writes
    }
}

const char* action_name(int action) {
    switch (action) {
        case ACTION_RUN: return "run";
        case ACTION_RUN_WAIT: return "run-wait";
        case ACTION_SHELL: return "shell";
        case ACTION_RUN_SHELL: return "run-shell";
        case ACTION_EXIT: return "exit";
        case ACTION_RUN_EXIT: return "run-exit";
        case ACTION_LOGOFF: return "logoff";
        case ACTION_RUN_LOGOFF: return "run-logoff";
        default: return "other";
    }
}

// An item's text as the audit trail names it: without the blanks that
// line the menu's items up.
void item_name(const ItemSlot& item, char out[ITEM_TEXT_SIZE]) {
    std::snprintf(out, ITEM_TEXT_SIZE, "%s", item.description);
    trim(out);
}

// What the loader is about to do for the user, for the audit trail; a
// logoff item ends the user's logon as Esc on the root menu does.
void audit_action(const ItemSlot& item, int action, const char* line) {
    char rights[STACK_USER_RIGHTS_SIZE + 1];
    user_rights_text(rights);
    char description[ITEM_TEXT_SIZE];
    item_name(item, description);
    if (action != ACTION_LOGOFF) audit_command(rights, action_name(action), description, line);
    if (action == ACTION_LOGOFF || action == ACTION_RUN_LOGOFF) audit_logoff(false, rights);
}

}  // namespace

bool prompt_text_is_data(const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Redirection, the pipe, the separators of command chains, and
        // control characters, which could end the line early.
        if (c == '<' || c == '>' || c == '|' || c == '&' || c < 32 || c == 127) return false;
    }
    return true;
}

void save_prompt_area() {
    MenuState& m = menu_state();
    // Prompts nest two deep at most; a deeper save reuses the last slot.
    int slot = m.prompt_depth < PROMPT_AREA_SLOTS ? m.prompt_depth++ : PROMPT_AREA_SLOTS - 1;
    save_area(22, 3, 24, 78, m.prompt_area[slot]);
}

void restore_prompt_area() {
    MenuState& m = menu_state();
    if (m.prompt_depth > 0) --m.prompt_depth;
    restore_area(22, 3, 24, 78, m.prompt_area[m.prompt_depth]);
}

void select_item() {
    MenuState& m = menu_state();
    m.key_unhandled = false;
    const ItemSlot& item = m.items[m.stack.current_item - 1];
    if (!password_is_blank(item.password)) {
        prompt_password();
        if (cancelled(m.form.exit_key)) return;
        if (std::memcmp(m.scratch, item.password, PASSWORD_SIZE) != 0) {
            char rights[STACK_USER_RIGHTS_SIZE + 1], description[ITEM_TEXT_SIZE];
            user_rights_text(rights);
            item_name(item, description);
            audit_refused(rights, "item-password", description);
            m.error_group = GROUP_PASSWORD;
            m.error_code = 1;
            report_error();
            return;
        }
    }
    if (item.diskette_drive != NO_DISKETTE) {
        prompt_diskette();
        if (m.last_key == PC_KEY_ESC || m.last_key == KEY_IDLE_LOGOFF) return;
    }
    if (item.item_type == ITEM_MENU)
        open_submenu();
    else
        execute_item();
}

void prompt_diskette() {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    const ItemSlot& item = m.items[m.stack.current_item - 1];
    open_prompt_row();
    char name[DISKETTE_MESSAGE_SIZE];
    std::memcpy(name, item.diskette_message, sizeof name);
    name[sizeof name - 1] = '\0';
    trim_right(name);
    char text[96];
    std::snprintf(text, sizeof text, "Insert %s disk in drive %c and press any key", name,
                  item.diskette_drive);
    put_string(text, 23, (80 - static_cast<int>(std::strlen(text))) / 2, h.message_color);
    mouse_setup(13, 27, 0, 0, 0, 0, 1, 1);
    m.last_key = menu_key_reader();
    if (m.last_key != KEY_IDLE_LOGOFF) restore_prompt_area();
}

void prompt_command(char* buffer) {
    const ItemSlot& item = menu_state().items[menu_state().stack.current_item - 1];
    prompt_line(buffer, item.command_prompt, "Enter Command", 33);
}

void prompt_parameters(char* buffer) {
    const ItemSlot& item = menu_state().items[menu_state().stack.current_item - 1];
    prompt_line(buffer, item.parameters_prompt, "Enter Parameters", 31);
}

void execute_item() {
    MenuState& m = menu_state();
    const ItemSlot& item = m.items[m.stack.current_item - 1];
    int drive = get_current_drive();
    m.stack.state.outcome = OUTCOME_NONE;

    char command[COMMAND_BUFFER_SIZE] = {};
    std::memcpy(command, item.command_line, PROMPT_FIELD_LENGTH);
    if (item.prompt_type == PROMPT_COMMAND || item.prompt_type == PROMPT_BOTH) {
        prompt_command(command);
        if (cancelled(m.form.exit_key)) return;
        if (!typed_text_allowed(command, item.command_line)) return refuse_typed_line(command);
    }
    trim(command);
    char parameters[PARAMETERS_BUFFER_SIZE] = {};
    std::memcpy(parameters, item.parameters_line, PROMPT_FIELD_LENGTH);
    if (item.prompt_type == PROMPT_PARAMETERS || item.prompt_type == PROMPT_BOTH) {
        prompt_parameters(parameters);
        if (cancelled(m.form.exit_key)) return;
        if (!typed_text_allowed(parameters, item.parameters_line)) return refuse_typed_line(parameters);
    }
    trim(parameters);

    // The line: command and parameters joined ("&" at the command's end
    // joins them without a blank), behind the interpreter and its switch.
    char joined[COMMAND_BUFFER_SIZE + PARAMETERS_BUFFER_SIZE];
    int n = static_cast<int>(std::strlen(command));
    if (n > 0 && command[n - 1] == '&') {
        command[n - 1] = '\0';
        std::snprintf(joined, sizeof joined, "%s%s", command, parameters);
    } else {
        std::snprintf(joined, sizeof joined, "%s %s", command, parameters);
    }
    trim_right(joined);
    char line[COMMAND_INTERPRETER_SIZE + sizeof joined + 4];
    if (item.item_type == ITEM_COMMAND)
        std::snprintf(line, sizeof line, "%s%s%s", m.command_interpreter, joined[0] ? " /C " : "",
                      joined);
    else
        std::snprintf(line, sizeof line, "%s", joined);

    std::memset(&m.stack.command, 0, sizeof m.stack.command);
    char whole_line[sizeof line];
    std::memcpy(whole_line, line, sizeof line);
    char* blank = std::strchr(line, ' ');
    char* tail = blank ? blank + 1 : line + std::strlen(line);
    if (blank) *blank = '\0';
    m.key_unhandled = false;
    m.menu_running = false;

    // Take the program's drive and directory out of the command word, so
    // that it runs with them current.
    char directory[COMMAND_BUFFER_SIZE] = {};
    if (tail[0] && std::strlen(tail) >= 5 && tail[4] == ':') {
        drive = ascii_upper(tail[3]) - 'A';
        std::memmove(tail + 3, tail + 5, std::strlen(tail + 5) + 1);
    }
    if (std::strlen(tail) > 3) {
        char* word = tail + 3;
        int word_length = static_cast<int>(std::strcspn(word, " "));
        int last_backslash = -1;
        for (int i = 0; i < word_length; ++i)
            if (word[i] == '\\') last_backslash = i;
        if (last_backslash > 0) {
            std::memcpy(directory, word, last_backslash);
            std::memmove(word, word + last_backslash + 1,
                         std::strlen(word + last_backslash + 1) + 1);
        }
    }

    bool stored = command_set_program(&m.stack.command, line) &&
                  command_set_tail(&m.stack.command, tail, static_cast<int>(std::strlen(tail)));
    int action = action_for(item.return_type, tail[0] == '\0', m.config.logon_mode == 'Y');
    if (action == 0) {
        m.error_group = GROUP_COMMAND;
        m.error_code = COMMAND_BLANK;
        report_error();
        m.menu_running = true;
        return;
    }
    if (!stored) {
        // A line that does not fit the record would run another command.
        m.error_group = GROUP_STACK;
        m.error_code = STACK_WRITE_ERROR;
        report_error();
        m.menu_running = true;
        return;
    }
    m.stack.state.action = static_cast<uint8_t>(action);
    if (write_command_record(&m.stack) != STACK_OK) return;
    audit_action(item, action, whole_line);
    select_drive(drive);
    if (directory[0]) dos_chdir(directory);
}
