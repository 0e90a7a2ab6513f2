// The menu program's frame: start-up from the loader's command tail, the
// main loop that turns the pick list's ending key into an action, the key
// poller that every wait of the program uses (the clock line, the idle
// logoff, F1 help), and the end of a run.
#include <cstdio>
#include <cstring>

#include "kit/video.h"
#include "kit/viewer.h"
#include "menu/menu.h"
#include "menu/pick_list_kit.h"
#include "platform/dos/audit.h"
#include "platform/dos/dos.h"

namespace {

MenuState state;

constexpr int SECONDS_PER_DAY = 86400;

void report_stack_error(int group, int code) {
    MenuState& m = menu_state();
    m.error_group = group;
    m.error_code = code;
    report_error();
}

void take_command_interpreter(MenuState& m) {
    const char* value = "\\COMMAND.COM";
    for (const char* const* e = dos_environment(); e && *e; ++e)
        if (std::strncmp(*e, "COMSPEC=", 8) == 0) value = *e + 8;
    std::strncpy(m.command_interpreter, value, sizeof m.command_interpreter - 1);
    m.command_interpreter[sizeof m.command_interpreter - 1] = '\0';
}

// Tests run the idle logoff's minute faster, as the blanker's clock. The
// setting can only shorten it: whoever could set it can never make a site's
// logoff come later, and a user in the menu cannot reach the loader's
// environment, where the menu program's comes from.
int32_t idle_minute_seconds() {
    constexpr char NAME[] = "TAVO_LOGOFF_MINUTE_S=";
    int32_t seconds = 60;
    for (const char* const* e = dos_environment(); e && *e; ++e) {
        if (std::strncmp(*e, NAME, sizeof NAME - 1) != 0) continue;
        const char* v = *e + sizeof NAME - 1;
        int32_t n = 0;
        while (*v >= '0' && *v <= '9' && n < 60) n = n * 10 + (*v++ - '0');
        seconds = *v == '\0' && n >= 1 && n < 60 ? n : 60;
    }
    return seconds;
}

void take_idle_logoff(MenuState& m) {
    m.idle_logoff_seconds = 0;
    if (m.config.auto_logoff != 'Y') return;
    const char* d = m.config.auto_logoff_minutes;
    m.idle_logoff_seconds = (10 * d[0] + d[1] - 528) * m.idle_minute_seconds;
    // Minutes "00" switch the logoff off; so do characters that are no
    // digits and give no sensible time.
    if (m.idle_logoff_seconds <= 0) m.config.auto_logoff = 'N';
}

// The help topic of F1: in the menu's pick list the highlighted item, in a
// prompt the item being carried out.
int help_topic(const MenuState& m) {
    int index = m.list_running ? m.pick_list.current : m.stack.current_item - 1;
    if (index < 0 || index >= m.visible_count) return 0;
    return m.items[index].file_ordinal;
}

// Seconds from `now` to `second` of the day; one that has begun already
// (up to half a day back) is due now.
int32_t seconds_until(int32_t now, int32_t second) {
    int32_t ahead = ((second - now) % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY;
    return ahead > SECONDS_PER_DAY / 2 ? 0 : ahead;
}

// When a waiting key reader must next look again: the next change of the
// clock line, the idle logoff time; otherwise only a key wakes it. Either
// due already ends the wait at once, so that the polls that take turns
// reach the one that acts.
int32_t next_change(const MenuState& m) {
    int32_t now = seconds_since_midnight();
    int32_t wake = WAKE_ON_INPUT;
    auto sooner = [&](int32_t second) {
        if (wake == WAKE_ON_INPUT || seconds_until(now, second) < seconds_until(now, wake))
            wake = second;
    };
    if (m.date_line_shown) {
        int32_t change = clock_line_next_change(&m.clock, m.clock_shown_at);
        if (change != WAKE_ON_INPUT) sooner(change);
    }
    if (m.config.auto_logoff == 'Y' && m.config.logon_mode == 'Y')
        sooner(((m.last_key_time + m.idle_logoff_seconds) % SECONDS_PER_DAY + SECONDS_PER_DAY) %
               SECONDS_PER_DAY);
    return wake;
}

}  // namespace

MenuState& menu_state() {
    return state;
}

void menu_reset() {
    std::memset(&state, 0, sizeof state);
    // Messages before any menu is read (stack file errors) are shown in the
    // error menu's colours, not black on black.
    state.header.outer_frame_color = 0x07;
    state.header.message_color = 0x0F;
    state.idle_minute_seconds = idle_minute_seconds();
    stack_attach(&state.stack, -1, report_stack_error);
}

int menu_main(int arg_count, const char* const* args) {
    menu_reset();
    MenuState& m = state;
    take_command_interpreter(m);
    m.error_group = GROUP_STACK;
    m.error_code = 0;
    if (arg_count < 1) return 1;
    m.menu_running = true;

    int handle = -1;
    if (stack_handle_from_letter(args[0][0], &handle) != STACK_OK) {
        m.error_code = STACK_OPEN_ERROR;
        report_error();
    }
    stack_attach(&m.stack, handle, report_stack_error);
    trap_critical_errors(&m.critical_error);
    read_state(&m.stack);
    if (arg_count >= 2) m.config = config_from_tail_word(args[1], CONFIG_TAIL_SIZE);
    // The file beside the loader's: the drive is still the one it started on.
    std::snprintf(m.config_path, sizeof m.config_path, "%c:\\MENU\\TAVOCNFG.DAT",
                  'A' + get_current_drive());
    take_idle_logoff(m);
    m.form.error_tone = ERROR_BEEP_TONE;
    m.form.error_ticks = ERROR_BEEP_TICKS;
    pop_level(&m.stack);
    viewer_key_reader = menu_key_reader;

    load_menu();
    if (m.error_code == 0) {
        draw_menu_screen();
        pick_list_draw(&m.pick_list);
    } else {
        int group = m.error_group, code = m.error_code;
        build_error_menu();
        draw_menu_screen();
        pick_list_draw(&m.pick_list);
        m.error_group = group;
        m.error_code = code;
        report_error();
    }
    m.error_group = GROUP_COMMAND;
    m.error_code = m.stack.state.outcome;
    if (m.error_code != 0) report_error();

    m.pick_list.draw_on_entry = 0;
    menu_loop();
    push_level(&m.stack);
    return 0;
}

void menu_loop() {
    MenuState& m = state;
    while (m.menu_running) {
        bool several = m.visible_count > 1;
        mouse_setup(13, 27, 0, 0, several ? PC_KEY_DOWN : 0, several ? PC_KEY_UP : 0, 1, 5);
        m.list_running = true;
        pick_list_run(&m.pick_list);
        m.list_running = false;
        m.pick_list.draw_on_entry = 0;
        m.key_unhandled = true;
        m.last_key = m.pick_list.exit_key;
        m.stack.current_item = m.pick_list.current + 1;
        switch (m.last_key) {
            case PC_KEY_RETURN:
            case PICK_QUICK_EXIT:
                select_item();
                break;
            case PC_KEY_ESC:
                on_escape();
                break;
            case PC_KEY_HOME:
                on_home();
                break;
            case KEY_IDLE_LOGOFF:
                m.key_unhandled = false;
                break;  // log_off has done it all
            default:
                break;
        }
        if (m.key_unhandled) error_beep();
    }
}

int menu_key_reader() {
    MenuState& m = state;
    for (;;) {
        m.last_key = 0;
        for (int poll = 1; m.last_key == 0; ++poll) {
            wake_at(next_change(m));
            int key = read_key();
            if (key != 0) {
                m.last_key_time = seconds_since_midnight();
                m.last_key = key == KEY_IDLE_LOGOFF ? 2 : key;
            } else if (poll % 2 == 1) {
                check_idle_logoff();
            } else if (m.date_line_shown) {
                m.clock_shown_at = seconds_since_midnight();
                refresh_date_time(&m.clock);
            }
        }
        if (m.last_key != PC_KEY_F1 || m.help_active) return m.last_key;
        mouse_init(13, 27, 0, 0, 0, 0, 3, 1);
        show_item_help(help_topic(m));
        mouse_resume();
        // The idle logoff that ended the help ends the wait it came from too.
        if (m.last_key == KEY_IDLE_LOGOFF) return KEY_IDLE_LOGOFF;
    }
}

void check_idle_logoff() {
    MenuState& m = state;
    if (m.config.auto_logoff != 'Y' || m.config.logon_mode != 'Y') return;
    int32_t now = seconds_since_midnight();
    if (now < m.last_key_time) m.last_key_time -= SECONDS_PER_DAY;
    if (m.last_key_time + m.idle_logoff_seconds <= now) {
        m.key_unhandled = false;
        m.last_key = KEY_IDLE_LOGOFF;
        log_off();
    }
}

void log_off() {
    MenuState& m = state;
    char rights[STACK_USER_RIGHTS_SIZE + 1];
    user_rights_text(rights);
    audit_logoff(m.last_key == KEY_IDLE_LOGOFF, rights);
    m.key_unhandled = false;
    m.menu_running = false;
    m.stack.state.action = ACTION_LOGOFF;
}

void refresh_config() {
    MenuState& m = state;
    DosFileStamp now;
    if (m.config_path[0] == '\0' || dos_file_stamp(m.config_path, &now) != DOS_OK) return;
    if (m.config_taken && now == m.config_stamp) return;
    ConfigRecord fresh;
    if (read_config(m.config_path, &fresh) != CONFIG_OK) return;
    m.config_stamp = now;
    m.config_taken = true;
    // What the loader would hand on: offsets 0..22, the rest zero.
    uint8_t bytes[CONFIG_SIZE];
    encode_config(fresh, bytes);
    m.config = config_from_tail_word(reinterpret_cast<const char*>(bytes), CONFIG_TAIL_SIZE);
    take_idle_logoff(m);
}

void user_rights_text(char out[STACK_USER_RIGHTS_SIZE + 1]) {
    const MenuState& m = state;
    int n = 0;
    for (char c : m.stack.state.user_rights)
        if (c != ' ' && c != '\0') out[n++] = c;
    out[n] = '\0';
}
