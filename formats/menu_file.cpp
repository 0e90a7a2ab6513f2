// Menu file records, the password scramble, the box and description rules,
// and the reader and writer over the machine's files.
#include "formats/menu_file.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"

namespace {

// The array reference lets the compiler deduce N, so the field's declared size decides how many
// bytes are copied, including those after a NUL. A plain pointer would not match.
template <size_t N>
void put(uint8_t* bytes, int offset, const char (&field)[N]) {
    memcpy(bytes + offset, field, N);
}
template <size_t N>
void put(uint8_t* bytes, int offset, const uint8_t (&field)[N]) {
    memcpy(bytes + offset, field, N);
}
template <size_t N>
void get(const uint8_t* bytes, int offset, char (&field)[N]) {
    memcpy(field, bytes + offset, N);
}
template <size_t N>
void get(const uint8_t* bytes, int offset, uint8_t (&field)[N]) {
    memcpy(field, bytes + offset, N);
}

}  // namespace

void encode_menu_header(const MenuHeader& h, uint8_t b[MENU_RECORD_SIZE]) {
    // The three headings lie end to end at offsets 0, 79 and 158.
    for (int line = 0; line < HEADING_LINES; ++line)
        put(b, HEADER_HEADING + HEADING_SIZE * line, h.heading[line]);
    put(b, HEADER_HELP_FILE, h.help_file);
    // The count is stored unchecked here; encode_menu and menu_file_prepare refuse a bad one
    // before they call this.
    b[HEADER_ITEM_COUNT] = static_cast<uint8_t>(h.item_count);
    b[HEADER_ITEM_WIDTH] = h.item_width;
    b[HEADER_BOX_VISIBLE] = h.box_visible;
    b[HEADER_PASSWORD_KEY] = h.password_key;
    b[HEADER_OUTER_FRAME_COLOR] = h.outer_frame_color;
    b[HEADER_INNER_FRAME_COLOR] = h.inner_frame_color;
    b[HEADER_UNSELECTED_COLOR] = h.unselected_color;
    b[HEADER_SELECTED_COLOR] = h.selected_color;
    b[HEADER_STATUS_COLOR] = h.status_color;
    b[HEADER_HEADING_COLOR] = h.heading_color;
    b[HEADER_MESSAGE_COLOR] = h.message_color;
    b[HEADER_SHADOW_COLOR] = h.shadow_color;
    b[HEADER_QUICK_KEY_COLOR] = h.quick_key_color;
    b[HEADER_COMMENT_COLOR] = h.comment_color;
    b[HEADER_PROMPT_COLOR] = h.prompt_color;
    put(b, HEADER_RESERVED, h.reserved);
}

void decode_menu_header(const uint8_t b[MENU_RECORD_SIZE], MenuHeader* h) {
    for (int line = 0; line < HEADING_LINES; ++line)
        get(b, HEADER_HEADING + HEADING_SIZE * line, h->heading[line]);
    get(b, HEADER_HELP_FILE, h->help_file);
    // The cast makes bytes of 128 and above negative: 200 becomes -56, which the callers' test for
    // a count below 1 then refuses.
    h->item_count = static_cast<int8_t>(b[HEADER_ITEM_COUNT]);
    h->item_width = b[HEADER_ITEM_WIDTH];
    h->box_visible = b[HEADER_BOX_VISIBLE];
    h->password_key = b[HEADER_PASSWORD_KEY];
    h->outer_frame_color = b[HEADER_OUTER_FRAME_COLOR];
    h->inner_frame_color = b[HEADER_INNER_FRAME_COLOR];
    h->unselected_color = b[HEADER_UNSELECTED_COLOR];
    h->selected_color = b[HEADER_SELECTED_COLOR];
    h->status_color = b[HEADER_STATUS_COLOR];
    h->heading_color = b[HEADER_HEADING_COLOR];
    h->message_color = b[HEADER_MESSAGE_COLOR];
    h->shadow_color = b[HEADER_SHADOW_COLOR];
    h->quick_key_color = b[HEADER_QUICK_KEY_COLOR];
    h->comment_color = b[HEADER_COMMENT_COLOR];
    h->prompt_color = b[HEADER_PROMPT_COLOR];
    get(b, HEADER_RESERVED, h->reserved);
}

// The password goes out exactly as it stands in the item, so callers scramble it in a copy
// beforehand.
void encode_menu_item(const MenuItem& it, uint8_t b[MENU_RECORD_SIZE]) {
    b[ITEM_TYPE] = it.item_type;
    b[ITEM_PROMPT_TYPE] = it.prompt_type;
    b[ITEM_RETURN_TYPE] = it.return_type;
    put(b, ITEM_ACCESS_RIGHTS, it.access_rights);
    put(b, ITEM_PASSWORD, it.password);
    put(b, ITEM_DESCRIPTION, it.description);
    put(b, ITEM_COMMAND_PROMPT, it.command_prompt);
    put(b, ITEM_COMMAND_LINE, it.command_line);
    put(b, ITEM_PARAMETERS_PROMPT, it.parameters_prompt);
    put(b, ITEM_PARAMETERS_LINE, it.parameters_line);
    b[ITEM_QUICK_KEY_POS] = it.quick_key_pos;
    b[ITEM_DISKETTE_DRIVE] = static_cast<uint8_t>(it.diskette_drive);
    put(b, ITEM_DISKETTE_MESSAGE, it.diskette_message);
    put(b, ITEM_RESERVED, it.reserved);
}

void decode_menu_item(const uint8_t b[MENU_RECORD_SIZE], MenuItem* it) {
    it->item_type = b[ITEM_TYPE];
    it->prompt_type = b[ITEM_PROMPT_TYPE];
    it->return_type = b[ITEM_RETURN_TYPE];
    get(b, ITEM_ACCESS_RIGHTS, it->access_rights);
    get(b, ITEM_PASSWORD, it->password);
    get(b, ITEM_DESCRIPTION, it->description);
    get(b, ITEM_COMMAND_PROMPT, it->command_prompt);
    get(b, ITEM_COMMAND_LINE, it->command_line);
    get(b, ITEM_PARAMETERS_PROMPT, it->parameters_prompt);
    get(b, ITEM_PARAMETERS_LINE, it->parameters_line);
    it->quick_key_pos = b[ITEM_QUICK_KEY_POS];
    it->diskette_drive = static_cast<char>(b[ITEM_DISKETTE_DRIVE]);
    get(b, ITEM_DISKETTE_MESSAGE, it->diskette_message);
    get(b, ITEM_RESERVED, it->reserved);
}

MenuHeader blank_menu_header() {
    MenuHeader h;
    memset(&h, 0, sizeof h);
    // A count of 0 is refused by encode_menu and menu_file_prepare, so the caller must set it
    // before the menu can be saved.
    h.item_count = 0;
    return h;
}

MenuItem blank_menu_item() {
    MenuItem it;
    memset(&it, 0, sizeof it);
    it.item_type = ITEM_COMMAND;
    it.prompt_type = PROMPT_NONE;
    it.return_type = RETURN_NONE;
    memset(it.access_rights, ' ', sizeof it.access_rights);
    // An absent password is ten blanks, not zeros. Zero bytes would fail password_is_blank and be
    // scrambled as if they were a password.
    memset(it.password, ' ', sizeof it.password);
    it.quick_key_pos = NO_QUICK_KEY;
    it.diskette_drive = NO_DISKETTE;
    return it;
}

// ---------------------------------------------------------------- passwords

void scramble_password(char password[PASSWORD_SIZE], uint8_t key) {
    for (int i = 1; i <= PASSWORD_SIZE; ++i) {
        uint8_t c = static_cast<uint8_t>(password[i - 1]);
        if (c == ' ') continue;
        // With key 3 the letter A (65) becomes 69 at position 1, moved by 3 + 1, and 73 at
        // position 2, moved by 6 + 2. The inner cast keeps the sum modulo 256.
        password[i - 1] = static_cast<char>(static_cast<uint8_t>(c + i * key + i));
    }
}

void unscramble_password(char password[PASSWORD_SIZE], uint8_t key) {
    for (int i = 1; i <= PASSWORD_SIZE; ++i) {
        uint8_t c = static_cast<uint8_t>(password[i - 1]);
        if (c == ' ') continue;
        // Takes off the same amount for the position, again modulo 256. With key 3, position 10
        // moves by 40: 230 was stored as 14, and 14 - 40 wraps back to 230. The key must be the
        // one used for scrambling.
        password[i - 1] = static_cast<char>(static_cast<uint8_t>(c - i * key - i));
    }
}

// True only when all ten bytes are blanks; a NUL counts as a password character.
bool password_is_blank(const char password[PASSWORD_SIZE]) {
    for (int i = 0; i < PASSWORD_SIZE; ++i)
        if (password[i] != ' ') return false;
    return true;
}

// -------------------------------------------------------------- whole files

int decode_menu(const uint8_t* bytes, size_t size, Menu* menu) {
    // The header must be complete before its item count can be looked at.
    if (size < MENU_RECORD_SIZE) return IO_READ_ERROR;
    // Decoding goes into a local menu that is copied out at the end, so that an early return
    // leaves the caller's menu alone.
    Menu read;
    decode_menu_header(bytes, &read.header);
    int count = read.header.item_count;
    if (count < 1 || count > MAX_ITEMS) return IO_INVALID;
    // A count of 2 needs 3 records, 1152 bytes. Extra bytes after the last item are accepted and
    // ignored.
    if (size < static_cast<size_t>(MENU_RECORD_SIZE) * (1 + count)) return IO_READ_ERROR;
    for (int i = 0; i < count; ++i) {
        MenuItem& it = read.items[i];
        decode_menu_item(bytes + MENU_RECORD_SIZE * (1 + i), &it);
        if (!password_is_blank(it.password))
            unscramble_password(it.password, read.header.password_key);
    }
    // Slots past the count get blank items, so the whole array has defined contents when it is
    // copied to the caller.
    for (int i = count; i < MAX_ITEMS; ++i) read.items[i] = blank_menu_item();
    *menu = read;
    return IO_OK;
}

size_t encode_menu(const Menu& menu, uint8_t* bytes, size_t capacity) {
    int count = menu.header.item_count;
    if (count < 1 || count > MAX_ITEMS) return 0;
    size_t size = static_cast<size_t>(MENU_RECORD_SIZE) * (1 + count);
    if (capacity < size) return 0;
    encode_menu_header(menu.header, bytes);
    for (int i = 0; i < count; ++i) {
        // The scramble works in place, so it is done on a copy and the menu in memory keeps its
        // plain password.
        MenuItem it = menu.items[i];
        if (!password_is_blank(it.password))
            scramble_password(it.password, menu.header.password_key);
        encode_menu_item(it, bytes + MENU_RECORD_SIZE * (1 + i));
    }
    return size;
}

bool menu_temp_name(const char* name, char* temp, size_t size) {
    const char* stop = strchr(name, '.');
    // The stop itself is kept: MAIN.MNU keeps 5 bytes and becomes MAIN.###, and MAIN without a
    // stop gives the same name.
    size_t keep = stop ? static_cast<size_t>(stop - name) + 1 : strlen(name);
    const char* suffix = stop ? "###" : ".###";
    size_t total = keep + strlen(suffix);
    // The extra byte is for the terminating NUL. On false nothing has been written to temp.
    if (total + 1 > size) return false;
    memcpy(temp, name, keep);
    memcpy(temp + keep, suffix, strlen(suffix) + 1);
    return true;
}

int menu_temp_create(const char* name, char* temp, size_t size, int* handle) {
    if (!menu_temp_name(name, temp, size)) return DOS_PATH_NOT_FOUND;
    return temp_file_create(temp, handle);
}

// Changes temp in place, so on success it holds the name that was really created, and the caller
// must rename or delete that one.
int temp_file_create(char* temp, int* handle) {
    size_t n = strlen(temp);
    // The last three characters are overwritten on a retry, so a shorter name cannot be used.
    if (n < 3) return DOS_PATH_NOT_FOUND;
    // The first pass tries the name as given, later ones end in ##1 to ##9 and then #10 to #99.
    // The 4 in snprintf is three characters and the NUL. Only an existing file leads to another
    // try; success or a different error is returned at once.
    for (int k = 0; k < 100; ++k) {
        if (k > 0) snprintf(temp + n - 3, 4, k < 10 ? "##%d" : "#%d", k);
        int error = dos_create_temporary(temp, handle);
        if (error != DOS_FILE_EXISTS) return error;
    }
    return DOS_FILE_EXISTS;
}

int read_menu_file(const char* name, MenuHeader* header, MenuItem items[MAX_ITEMS]) {
    // A save of the menu with its help file that a kill cut short is
    // finished first, so that the two are read as one version.
    dos_finish_replaces(name);
    int handle = -1;
    if (dos_open(name, DOS_READ, &handle) != DOS_OK) return IO_OPEN_ERROR;
    // Read only what the header announces; bytes after the last item are
    // not looked at.
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    int done = 0;
    int status = IO_OK;
    // A read can succeed and still deliver too few bytes, so the number of bytes is tested as well
    // as the error.
    if (dos_read(handle, bytes, MENU_RECORD_SIZE, &done) != DOS_OK || done != MENU_RECORD_SIZE) {
        status = IO_READ_ERROR;
    } else {
        // The count is checked before any item is read, because it bounds the loop below; at most
        // 16 items after the header fit the buffer.
        int count = static_cast<int8_t>(bytes[HEADER_ITEM_COUNT]);
        if (count < 1 || count > MAX_ITEMS) {
            status = IO_INVALID;
        } else {
            for (int i = 0; i < count && status == IO_OK; ++i) {
                uint8_t* record = bytes + MENU_RECORD_SIZE * (1 + i);
                if (dos_read(handle, record, MENU_RECORD_SIZE, &done) != DOS_OK ||
                    done != MENU_RECORD_SIZE)
                    status = IO_READ_ERROR;
            }
        }
    }
    // The file is closed before the status is tested, so the handle is released after a failed
    // read too.
    dos_close(handle);
    if (status != IO_OK) return status;
    Menu menu;
    // The size is worked out from the count just checked, so decode_menu is given exactly the part
    // of the buffer that was filled.
    size_t size =
        static_cast<size_t>(MENU_RECORD_SIZE) * (1 + static_cast<int8_t>(bytes[HEADER_ITEM_COUNT]));
    status = decode_menu(bytes, size, &menu);
    if (status != IO_OK) return status;
    *header = menu.header;
    // Only the announced items are copied. The caller's slots past the count keep their old
    // contents, unlike those of decode_menu.
    for (int i = 0; i < menu.header.item_count; ++i) items[i] = menu.items[i];
    return IO_OK;
}

namespace {

// The byte range of one NUL-terminated text within an encoded record.
struct TextField {
    int offset, size;
};
constexpr TextField HEADER_TEXTS[] = {{HEADER_HEADING, HEADING_SIZE},
                                      {HEADER_HEADING + HEADING_SIZE, HEADING_SIZE},
                                      {HEADER_HEADING + 2 * HEADING_SIZE, HEADING_SIZE},
                                      {HEADER_HELP_FILE, MENU_PATH_SIZE}};
// Access rights and password are not listed: they are padded with blanks and have no terminator,
// so a NUL put there would damage a full field.
constexpr TextField ITEM_TEXTS[] = {{ITEM_DESCRIPTION, ITEM_TEXT_SIZE},
                                    {ITEM_COMMAND_PROMPT, ITEM_TEXT_SIZE},
                                    {ITEM_COMMAND_LINE, ITEM_TEXT_SIZE},
                                    {ITEM_PARAMETERS_PROMPT, ITEM_TEXT_SIZE},
                                    {ITEM_PARAMETERS_LINE, ITEM_TEXT_SIZE},
                                    {ITEM_DISKETTE_MESSAGE, DISKETTE_MESSAGE_SIZE}};

// A text field that came in without its terminator (from another program)
// is saved with one, cut to its size minus one, as the format has it.
template <size_t N>
void terminate_texts(uint8_t* record, const TextField (&fields)[N]) {
    // This works on the encoded record, so the caller's header or item is not changed. A NUL
    // anywhere in the field is enough to leave it alone.
    for (const TextField& f : fields)
        if (memchr(record + f.offset, 0, static_cast<size_t>(f.size)) == nullptr)
            record[f.offset + f.size - 1] = 0;
}

// DOS can report success for a write cut short by a full disk, so the count of bytes written must
// match too.
bool write_all(int handle, const uint8_t* bytes, int count) {
    int done = 0;
    return dos_write(handle, bytes, count, &done) == DOS_OK && done == count;
}

}  // namespace

int write_menu_file(const char* name, const MenuHeader& header, const MenuItem items[MAX_ITEMS]) {
    char temp[MENU_TEMP_NAME_SIZE + DOS_MAX_PATH];
    // When this fails there is no temporary file left to remove, so the status can be returned
    // directly.
    int status = menu_file_prepare(name, header, items, temp, sizeof temp);
    if (status != IO_OK) return status;
    // One step: the old file stays until the new one has its name. On a
    // refused rename the old file is untouched and the temporary file is
    // removed, so no stray copy is left behind.
    if (dos_replace(temp, name) != DOS_OK) {
        dos_delete(temp);
        return IO_OPEN_ERROR;
    }
    return IO_OK;
}

int menu_file_prepare(const char* name, const MenuHeader& header, const MenuItem items[MAX_ITEMS],
                      char* temp, size_t temp_size) {
    int count = header.item_count;
    temp[0] = '\0';
    if (!menu_temp_name(name, temp, temp_size)) return IO_OPEN_ERROR;
    // A menu goes only into a file: a device name ("PRN", "CON.MNU") would
    // send it to the printer or the screen, and so would a temporary name
    // that is one ("PRN.D\MENU" is written through "PRN.###").
    if (dos_is_device_name(name) || dos_is_device_name(temp)) return IO_OPEN_ERROR;
    // A count outside 1..16 would make a file no reader accepts; such a menu
    // is refused before anything on disk is touched.
    if (count < 1 || count > MAX_ITEMS) return IO_HEADER_WRITE_ERROR;
    int handle = -1;
    // This builds the name again and may change its ending, for instance to ##1 when ### is taken.
    // From here on temp names the file that was created.
    if (menu_temp_create(name, temp, temp_size, &handle) != DOS_OK) {
        temp[0] = '\0';
        return IO_OPEN_ERROR;
    }

    // One buffer serves the header and then each item. The encoders fill all 384 bytes, so nothing
    // of the previous record remains in the next.
    uint8_t record[MENU_RECORD_SIZE];
    encode_menu_header(header, record);
    terminate_texts(record, HEADER_TEXTS);
    int status = write_all(handle, record, MENU_RECORD_SIZE) ? IO_OK : IO_HEADER_WRITE_ERROR;
    for (int i = 0; status == IO_OK && i < count; ++i) {
        // The item is scrambled in a copy, since the caller goes on using the plain password.
        MenuItem it = items[i];
        if (!password_is_blank(it.password)) scramble_password(it.password, header.password_key);
        encode_menu_item(it, record);
        terminate_texts(record, ITEM_TEXTS);
        if (!write_all(handle, record, MENU_RECORD_SIZE)) status = IO_ITEM_WRITE_ERROR;
    }
    // The data must be on the disk before it replaces the old menu.
    if (status == IO_OK && dos_commit(handle) != DOS_OK) status = IO_ITEM_WRITE_ERROR;
    // The close runs whatever happened before, and its own failure counts only when there is no
    // earlier one to report.
    if (dos_close(handle) != DOS_OK && status == IO_OK) status = IO_ITEM_WRITE_ERROR;
    // The unfinished file is deleted after the close, and the empty name tells the caller that
    // there is nothing to rename.
    if (status != IO_OK) {
        dos_delete(temp);
        temp[0] = '\0';
    }
    return status;
}

// ------------------------------------------------------------------ rules

uint8_t menu_box_visible(const MenuHeader& h) {
    // The low four bits are the foreground and bits 4 to 6 the background; the top bit is masked
    // off. Inner 11h with outer 1Fh gives 1, 1 and 1, so the result is 0. Inner 1Fh has foreground
    // 15, which no background of 0 to 7 can equal, so the result is 1.
    int frame_fg = h.inner_frame_color & 0x0F;
    int frame_bg = (h.inner_frame_color >> 4) & 0x07;
    int outer_bg = (h.outer_frame_color >> 4) & 0x07;
    return (frame_fg == frame_bg && frame_bg == outer_bg) ? 0 : 1;
}

bool status_line_hidden(uint8_t c) {
    // 11h has 1 in both halves and is hidden, while 70h is not. 99h also has equal halves, but its
    // top bit rules it out.
    return (c & 0x80) == 0 && (c & 0x0F) == (c >> 4);
}

// Returns the full size when there is no NUL, so nothing beyond the field is read.
int field_length(const char* field, int size) {
    int n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

void normalise_descriptions(MenuHeader* h, MenuItem items[MAX_ITEMS]) {
    // The count is brought into 0 to 16 for the loops only; the header keeps its own value. With
    // no items the width becomes 0.
    int count = h->item_count;
    if (count < 0) count = 0;
    if (count > MAX_ITEMS) count = MAX_ITEMS;
    int width = 0;
    for (int i = 0; i < count; ++i) {
        char* d = items[i].description;
        // The search stops at 50, one short of the field, so the last byte is left for a
        // terminator.
        int n = field_length(d, DESCRIPTION_MAX);
        while (n > 0 && d[n - 1] == ' ') --n;
        // Clears everything behind the trimmed text, at least one byte, so padding from an earlier
        // call and leftovers after the NUL disappear.
        memset(d + n, 0, ITEM_TEXT_SIZE - static_cast<size_t>(n));
        if (n > width) width = n;
    }
    h->item_width = static_cast<uint8_t>(width);
    // Any value other than exactly 1 leaves the descriptions trimmed.
    if (h->box_visible != 1) return;
    // Padding needs a second pass because the width is known only after every description has been
    // measured.
    for (int i = 0; i < count; ++i) {
        char* d = items[i].description;
        int n = field_length(d, DESCRIPTION_MAX);
        // The width is the longest length, so the difference is never negative. With width 5, a
        // text of 2 gets 3 blanks, and the zero left by the first pass at index 5 ends it.
        memset(d + n, ' ', static_cast<size_t>(width - n));
    }
}
