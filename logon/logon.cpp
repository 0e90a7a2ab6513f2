// The logon dialogue: the screen, the form with the name and the hidden
// password, the check against the user file, the growing wait after a
// wrong attempt, and the two fields it leaves in the stack file.
#include "logon/logon.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "logon/failures.h"
#include "logon/pam_check.h"
#include "platform/dos/audit.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint8_t LOGON_FILL_CHAR = 250;  // '_' must stay a character of passwords
constexpr int MASK_ANY = 1;
constexpr int MASK_HIDDEN = 15;

void choose_colours(LogonState* state) {
    LogonColours& c = state->colours;
    if (get_video_mode() == 7) {
        c = {0x07, 0x0F, 0x07, 0x70, 0x0F, 0x70};
    } else {
        c = {0x17, 0x1F, 0x17, 0x70, 0x1E, 0x70};
    }
}

// A text centred inside the box on `row`, cut to the box's width.
void show_centred(const char* text, int row, int attribute) {
    char line[LOGON_BOX_RIGHT - LOGON_BOX_LEFT];
    int width = static_cast<int>(sizeof line) - 1;
    // Cut on purpose: a longer text would leave the box.
    std::snprintf(line, sizeof line, "%.*s", width, text);
    center_text(line, width);
    put_string(line, row, LOGON_BOX_LEFT + 1, attribute);
}

void show_message(LogonState* state, const char* text) {
    show_centred(text, LOGON_MESSAGE_ROW, state->colours.message);
}

void draw_screen(LogonState* state, bool with_fields) {
    const LogonColours& c = state->colours;
    screen_off();
    clear_screen(c.screen & 0x0F, c.screen >> 4);
    draw_box(LOGON_BOX_TOP, LOGON_BOX_LEFT, LOGON_BOX_BOTTOM, LOGON_BOX_RIGHT, FRAME_DOUBLE,
             c.frame);
    const char title[] = "TAVOMENU Logon";
    int length = static_cast<int>(sizeof title) - 1;
    int cap = LOGON_BOX_LEFT + (LOGON_BOX_RIGHT - LOGON_BOX_LEFT - length - 3) / 2;
    put_char(181, LOGON_BOX_TOP, cap, c.frame);
    put_char(' ', LOGON_BOX_TOP, cap + 1, c.frame);
    put_string(title, LOGON_BOX_TOP, cap + 2, c.frame);
    put_char(' ', LOGON_BOX_TOP, cap + 2 + length, c.frame);
    put_char(198, LOGON_BOX_TOP, cap + 3 + length, c.frame);
    if (with_fields) {
        put_string("User name:", LOGON_NAME_ROW, LOGON_LABEL_COL, c.text);
        put_string("Password:", LOGON_PASSWORD_ROW, LOGON_LABEL_COL, c.text);
    }
    char help[SCREEN_COLS + 1];
    std::snprintf(help, sizeof help, "%-80s",
                  with_fields
                      ? " Enter Log on    Tab Next field    Esc Clear field    F10 End TAVOMENU"
                      : " Any key End TAVOMENU");
    put_string(help, LOGON_HELP_ROW, 0, c.help);
    screen_on();
}

void clear_secret(LogonState* state) {
    explicit_bzero(state->password, sizeof state->password);
    for (int k = 0; k < LOGON_PASSWORD_MAX; ++k) {
        state->form.image[LOGON_PASSWORD_ROW][LOGON_FIELD_COL + k].ch = LOGON_FILL_CHAR;
    }
}

void prepare_form(LogonState* state) {
    Form& form = state->form;
    form.fill_char = LOGON_FILL_CHAR;
    form_init(&form);
    form.key_reader = state->key_reader;
    form.exit_key_count = 2;
    form.exit_keys[0] = PC_KEY_RETURN;
    form.exit_keys[1] = PC_KEY_F10;
    form.top = LOGON_NAME_ROW;
    form.bottom = LOGON_PASSWORD_ROW;
    form.left = LOGON_FIELD_COL;
    form.right = LOGON_FIELD_COL + LOGON_PASSWORD_MAX - 1;
    form.tab_count = 2;
    form.tab_stops[0][0] = LOGON_NAME_ROW;
    form.tab_stops[0][1] = LOGON_FIELD_COL;
    form.tab_stops[1][0] = LOGON_PASSWORD_ROW;
    form.tab_stops[1][1] = LOGON_FIELD_COL;
    form.home_row = LOGON_NAME_ROW;
    form.home_col = LOGON_FIELD_COL;
}

void put_fields(LogonState* state, bool keep_name) {
    Form& form = state->form;
    const char* name = keep_name ? state->name : "";
    form_put_field(&form, name, USER_NAME_MAX, LOGON_NAME_ROW, LOGON_FIELD_COL,
                   state->colours.field, MASK_ANY);
    form_put_field(&form, "", LOGON_PASSWORD_MAX, LOGON_PASSWORD_ROW, LOGON_FIELD_COL,
                   state->colours.field, MASK_HIDDEN);
    if (keep_name && name[0] != '\0') {
        form.row = LOGON_PASSWORD_ROW;
    } else {
        form.row = LOGON_NAME_ROW;
    }
    form.col = LOGON_FIELD_COL;
}

void read_fields(LogonState* state) {
    form_get_field(&state->form, state->name, USER_NAME_MAX, LOGON_NAME_ROW, LOGON_FIELD_COL);
    state->name[USER_NAME_MAX] = '\0';
    trim_right(state->name);
    trim_left(state->name);
    form_get_field(&state->form, state->password, LOGON_PASSWORD_MAX, LOGON_PASSWORD_ROW,
                   LOGON_FIELD_COL);
    state->password[LOGON_PASSWORD_MAX] = '\0';
    // Trailing positions are indistinguishable from blanks typed there.
    trim_right(state->password);
}

// Waits `seconds`, counting down on the screen with `counting` (a format
// taking the seconds left and the plural's "s"), then shows `after`; keys
// typed meanwhile are thrown away, so that nothing typed ahead becomes the
// next attempt.
void wait_seconds(LogonState* state, int seconds, const char* counting, const char* after) {
    uint32_t start = bios_get_ticks();
    uint32_t total = (static_cast<uint32_t>(seconds) * 182 + 9) / 10;  // at least the seconds told
    int shown = -1;
    while (true) {
        uint32_t now = bios_get_ticks();
        uint32_t elapsed = now >= start ? now - start : now + TICKS_PER_DAY - start;
        if (elapsed >= total) break;
        int left = static_cast<int>((total - elapsed) * 10 / 182) + 1;
        if (left > seconds) left = seconds;
        if (left != shown) {
            char text[64];
            std::snprintf(text, sizeof text, counting, left, left == 1 ? "" : "s");
            show_message(state, text);
            shown = left;
        }
        if (read_key_now() == 0) wait_for_input();
    }
    // A held mouse button repeats its key: drain a bounded number.
    for (int i = 0; i < 256 && read_key_now() != 0; ++i) {
    }
    show_message(state, after);
}

void wait_after_failure(LogonState* state, int seconds) {
    wait_seconds(state, seconds, "Logon incorrect - please wait %d second%s", "Logon incorrect");
}

// The file of the counts beside the user file, opened and the name's record
// held for one attempt, waited for while another session holds it (that
// session is in its wait, and this one's begins from its count). The file
// is made when missing, the owner's alone, and only when missing, so that
// two sessions making it at once lose no count. -1 when it can be neither
// opened nor made: the attempt is then counted nowhere.
int hold_failures(LogonState* state, int slot) {
    int handle = -1;
    if (dos_open(state->failure_file, DOS_READ_WRITE, &handle) != DOS_OK) {
        // Made new under this mask, the file is the owner's from its first
        // moment: no mode to set afterwards that could fail.
        mode_t mask = umask(077);
        int made = dos_create_new(state->failure_file, 0, &handle);
        umask(mask);
        if (made != DOS_OK && dos_open(state->failure_file, DOS_READ_WRITE, &handle) != DOS_OK)
            return -1;
    }
    bool told = false;
    int status = FAILURE_BUSY;
    while ((status = failure_try_hold(handle, slot)) == FAILURE_BUSY) {
        if (!told) {
            cursor_push();
            show_message(state, "Please wait");
            told = true;
        }
        wait_ticks(2);
        // Nothing typed meanwhile becomes the next attempt.
        for (int i = 0; i < 256 && read_key_now() != 0; ++i) {
        }
    }
    if (told) cursor_pop();
    return handle;
}

void release_failures(int handle, int slot) {
    if (handle < 0) return;
    failure_release(handle, slot);
    dos_close(handle);
}

// The loader takes the result from the channel, which only this program
// can write; the stack file's copy is for whoever reads it there.
int leave(LogonState* state, int action, const char* rights) {
    rights_field(rights, reinterpret_cast<char*>(state->state_bytes + STATE_USER_RIGHTS));
    state->state_bytes[STATE_ACTION] = static_cast<uint8_t>(action);
    LogonResult result{action, {}};
    std::memcpy(result.rights, state->state_bytes + STATE_USER_RIGHTS, sizeof result.rights);
    if (stack_write_record(state->stack_handle, 0, state->state_bytes) != DOS_OK ||
        (state->channel >= 0 && logon_channel_send(state->channel, result) != 0)) {
        show_message(state, "Error Writing Stack File");
        wait_ticks(36);
        return LOGON_STACK_ERROR;
    }
    state->action = action;
    return LOGON_DONE;
}

enum UsersLoaded : int { USERS_LOADED = 0, USERS_NONE = 1, USERS_EXPOSED = 2 };

// With the host's accounts the table of rights stands for the user file:
// missing, nobody has rights; one that others can write would give anybody
// any right, so it lets nobody in.
int load_rights(LogonState* state) {
    state->rights.count = 0;
    int handle = -1;
    if (dos_open(state->user_file, DOS_READ, &handle) != DOS_OK) return USERS_LOADED;
    struct stat info {};
    if (fstat(handle, &info) != 0 || (info.st_mode & 022) != 0) {
        dos_close(handle);
        return USERS_EXPOSED;
    }
    static_assert(RIGHTS_FILE_MAX <= USER_FILE_MAX);
    int total = 0;
    while (total < RIGHTS_FILE_MAX) {
        int got = 0;
        if (dos_read(handle, state->file_text + total, RIGHTS_FILE_MAX - total, &got) != DOS_OK ||
            got == 0)
            break;
        total += got;
    }
    dos_close(handle);
    rights_parse(state->file_text, static_cast<size_t>(total), &state->rights);
    return USERS_LOADED;
}

int load_users(LogonState* state, int drive) {
    std::snprintf(state->user_file, sizeof state->user_file, "%c:%s", 'A' + drive,
                  state->pam ? RIGHTS_FILE_PATH : USER_FILE_PATH);
    std::snprintf(state->failure_file, sizeof state->failure_file, "%c:%s", 'A' + drive,
                  FAILURE_FILE_PATH);
    if (state->pam) return load_rights(state);
    int handle = -1;
    state->users.count = 0;
    if (dos_open(state->user_file, DOS_READ, &handle) != DOS_OK) return USERS_NONE;
    // Hashes that others can read are open to guessing, and a file that
    // others can write names anybody's password.
    struct stat info {};
    if (fstat(handle, &info) != 0 || (info.st_mode & 077) != 0) {
        dos_close(handle);
        return USERS_EXPOSED;
    }
    int total = 0;
    while (total < USER_FILE_MAX) {
        int got = 0;
        if (dos_read(handle, state->file_text + total, USER_FILE_MAX - total, &got) != DOS_OK ||
            got == 0) {
            break;
        }
        total += got;
    }
    dos_close(handle);
    users_parse(state->file_text, static_cast<size_t>(total), &state->users);
    explicit_bzero(state->file_text, sizeof state->file_text);
    return state->users.count > 0 ? USERS_LOADED : USERS_NONE;
}

// A screen that lets nobody in: what is wrong, and the key that ends the
// shell.
int nobody_in(LogonState* state, const char* what, const char* mend) {
    draw_screen(state, false);
    show_centred(what, LOGON_NAME_ROW, state->colours.message);
    show_centred("Press a key to end TAVOMENU", LOGON_PASSWORD_ROW, state->colours.text);
    if (mend) show_centred(mend, LOGON_MESSAGE_ROW, state->colours.text);
    cursor_push();
    while (state->key_reader() == 0) {
    }
    cursor_pop();
    return leave(state, ACTION_EXIT, "");
}

// Without a user file nobody can log on. Letting anyone in would make the
// logon a matter of deleting one file, so the shell ends instead: the
// machine's owner sets users up with the user tool and starts again.
int no_users(LogonState* state) {
    char text[80];
    std::snprintf(text, sizeof text, "No users in %s", state->user_file);
    return nobody_in(state, text, nullptr);
}

int exposed_users(LogonState* state) {
    char text[DOS_MAX_PATH + 32];
    std::snprintf(text, sizeof text, "%s is open to others", state->user_file);
    return nobody_in(state, text, "Its owner mends it with tavo-users");
}

// The typed password checked against the user file, or through PAM; with
// PAM a good logon points *user at the account it logged on, with the
// rights of its table lines.
int check_password(LogonState* state, const UserRecord** user) {
    if (!state->pam)
        return password_check(state->password, *user, &state->scratch) ? PAM_LOGON_OK
                                                                       : PAM_LOGON_REFUSED;
    UserRecord& account = state->pam_user;
    std::memset(&account, 0, sizeof account);
    char name[RIGHTS_NAME_MAX + 1];
    int checked = pam_logon_check(state->name, state->password, name, sizeof name);
    if (checked != PAM_LOGON_OK) return checked;
    std::snprintf(account.name, sizeof account.name, "%s", state->name);
    host_groups_of(name, &state->groups);
    char field[USER_RIGHTS_MAX];
    rights_of(state->rights, name, state->groups, field);
    int length = USER_RIGHTS_MAX;
    while (length > 0 && field[length - 1] == ' ') --length;
    std::memcpy(account.rights, field, static_cast<size_t>(length));
    account.rights[length] = '\0';
    *user = &account;
    return PAM_LOGON_OK;
}

int dialogue(LogonState* state) {
    prepare_form(state);
    // The mouse as on every full form: left button Return, right Esc.
    mouse_setup(PC_KEY_RETURN, PC_KEY_ESC, PC_KEY_RIGHT, PC_KEY_LEFT, PC_KEY_DOWN, PC_KEY_UP, 3, 5);
    draw_screen(state, true);
    put_fields(state, false);
    while (true) {
        form_edit(&state->form);
        int key = state->form.exit_key;
        read_fields(state);
        if (state->name[0] == '\0') {
            clear_secret(state);
            put_fields(state, false);
            continue;
        }
        if (key == PC_KEY_RETURN && state->form.row == LOGON_NAME_ROW &&
            state->password[0] == '\0') {
            // Return in the name field goes on to the password.
            state->form.row = LOGON_PASSWORD_ROW;
            state->form.col = LOGON_FIELD_COL;
            continue;
        }
        const UserRecord* user = state->pam ? nullptr : users_find(state->users, state->name);
        int slot = failure_slot(state->name);
        // The name's count is held from here to its write: every session
        // waits out the wait of the last wrong attempt, whichever session
        // made it, before this one is checked.
        int counts = hold_failures(state, slot);
        FailureRecord counted = counts >= 0 ? failure_read(counts, slot) : FailureRecord{};
        int pending = failure_wait_seconds(counted, state->clock_seconds());
        if (pending > 0) {
            cursor_push();
            wait_seconds(state, pending, "Please wait %d second%s", "");
            cursor_pop();
        }
        int checked = check_password(state, &user);
        bool good = checked == PAM_LOGON_OK;
        clear_secret(state);
        if (checked == PAM_LOGON_MUST_CHANGE) {
            release_failures(counts, slot);
            audit_logon_refused(state->name, "", "password-expired");
            show_message(state, "Password expired: change it on the host first");
            put_fields(state, false);
            continue;
        }
        if (good && !state->pam && !hash_is_yescrypt(user->hash)) {
            release_failures(counts, slot);
            audit_logon_refused(user->name, user->rights, "old-hash");
            // Known only to whoever has just typed the password.
            show_message(state, "Password to be set again with tavo-users");
            put_fields(state, false);
            continue;
        }
        if (good && key == PC_KEY_F10 && !may_end_shell(*user)) {
            release_failures(counts, slot);
            audit_logon_refused(user->name, user->rights, "no-right-to-end");
            show_message(state, "You have no right to end TAVOMENU");
            put_fields(state, true);
            continue;
        }
        if (good) {
            audit_logon(user->name, user->rights);
            int status = leave(state, key == PC_KEY_F10 ? ACTION_EXIT : ACTION_MENU, user->rights);
            if (counts >= 0 && counted.count != 0) failure_write(counts, slot, FailureRecord{});
            release_failures(counts, slot);
            return status;
        }
        ++state->failures;
        audit_logon_failed(user ? user->name : nullptr);
        failure_note(&counted, state->clock_seconds());
        if (counts >= 0) failure_write(counts, slot, counted);
        release_failures(counts, slot);
        int count = static_cast<int>(counted.count > 1000 ? 1000 : counted.count);
        cursor_push();
        wait_after_failure(state,
                           logon_delay_seconds(count > state->failures ? count : state->failures));
        cursor_pop();
        put_fields(state, false);
    }
}

}  // namespace

int logon_delay_seconds(int failures) {
    if (failures <= 0) return 0;
    int seconds = 1;
    for (int i = 1; i < failures && seconds < LOGON_DELAY_MAX_SECONDS; ++i) seconds *= 2;
    return seconds < LOGON_DELAY_MAX_SECONDS ? seconds : LOGON_DELAY_MAX_SECONDS;
}

int64_t logon_host_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

void logon_init(LogonState* state) {
    std::memset(state, 0, sizeof *state);
    state->stack_handle = -1;
    state->channel = -1;
    state->key_reader = read_key;
    state->clock_seconds = logon_host_seconds;
}

int logon_run(LogonState* state, const char* handle_arg, const char* config_arg, int drive) {
    if (handle_arg == nullptr) return LOGON_NO_TAIL;
    if (stack_handle_from_letter(handle_arg[0], &state->stack_handle) != STACK_OK) {
        return LOGON_NO_TAIL;
    }
    size_t config_length = config_arg != nullptr ? std::strlen(config_arg) : 0;
    if (config_length > static_cast<size_t>(CONFIG_TAIL_SIZE)) config_length = CONFIG_TAIL_SIZE;
    state->config = config_from_tail_word(config_arg != nullptr ? config_arg : "",
                                          static_cast<int>(config_length));
    if (stack_read_record(state->stack_handle, 0, state->state_bytes) != DOS_OK) {
        return LOGON_STACK_ERROR;
    }
    state->channel = logon_channel_from_environment();
    state->pam = machine_logon_pam();
    if (kit_start() != 0) return LOGON_NO_CONSOLE;
    break_off();
    choose_colours(state);
    int loaded = load_users(state, drive);
    int status = loaded == USERS_LOADED    ? dialogue(state)
                 : loaded == USERS_EXPOSED ? exposed_users(state)
                                           : no_users(state);
    clear_screen(7, 0);
    set_cursor_pos(0, 0);
    kit_end();
    return status;
}
