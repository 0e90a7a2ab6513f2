// The machine's user file, \MENU\TAVOUSER.DAT on the start-up drive: one
// text line per user, "name:hash:rights", where the hash is a libxcrypt
// yescrypt hash of the password (never the password) and the rights are
// the access-right characters the menu program compares with its items.
// A user whose rights hold END_SHELL_RIGHT may end the shell from the
// logon screen. Lines that are empty or begin with "#" are comments.
//
// The file is read and written as a whole through fixed-size records; the
// administration tool replaces it through a temporary file of mode 0600.
#pragma once

#include <crypt.h>

#include <cstddef>
#include <cstdint>

constexpr int USER_NAME_MAX = 20;
constexpr int USER_HASH_MAX = 127;
constexpr int USER_RIGHTS_MAX = 30;
// As long as the logon screen's password field; printable ASCII, and no
// blank at the end, which the field could not tell from an empty place.
constexpr int USER_PASSWORD_MAX = 30;
constexpr int USER_MAX = 200;
constexpr int USER_LINE_MAX = USER_NAME_MAX + USER_HASH_MAX + USER_RIGHTS_MAX + 2;
constexpr int USER_FILE_MAX = USER_MAX * (USER_LINE_MAX + 1) + 4096;  // comments too
constexpr char END_SHELL_RIGHT = '*';
constexpr const char* USER_FILE_PATH = "\\MENU\\TAVOUSER.DAT";

struct UserRecord {
    char name[USER_NAME_MAX + 1];
    char hash[USER_HASH_MAX + 1];
    char rights[USER_RIGHTS_MAX + 1];
};

struct UserTable {
    UserRecord users[USER_MAX];
    int count;
    int bad_line;  // first line that is not name:hash:rights (1-based), 0 when none
};

enum UserStatus : int {
    USER_OK = 0,
    USER_BAD_NAME = 1,    // empty, too long, or a character outside 33..126 or ":"
    USER_BAD_RIGHTS = 2,  // too long, or a blank, control character or ":"
    USER_EXISTS = 3,
    USER_NOT_FOUND = 4,
    USER_TABLE_FULL = 5,
    USER_HASH_FAILED = 6,   // the hashing library refused
    USER_BAD_PASSWORD = 7,  // not as user_password_valid asks
    USER_BAD_FILE = 8,      // a line that is not name:hash:rights
};

// Reads the text of the user file. Malformed lines are skipped and the
// first of them is noted in bad_line, so that the logon program still
// works for the good ones while the tool refuses to rewrite the file.
void users_parse(const char* text, size_t length, UserTable* table);
// The file's text; false when it does not fit `size`.
bool users_format(const UserTable& table, char* text, size_t size, size_t* length);

bool user_name_valid(const char* name);
// What a line of the file may hold as rights.
bool user_rights_valid(const char* rights);
// Rights an item can match: upper case letters, digits and "*", the
// characters the editor's access rights field takes. Null, or the first
// character no item can hold.
const char* user_rights_unmatchable(const char* rights);
constexpr const char* USER_RIGHTS_RULE =
    "up to 30 of A-Z, 0-9 and \"*\", the characters an item's access rights hold";
// A hash of the yescrypt method, the only one the logon takes.
bool hash_is_yescrypt(const char* hash);
bool user_password_valid(const char* password);
// The user of that name (compared without regard to case), or null.
const UserRecord* users_find(const UserTable& table, const char* name);

int users_add(UserTable* table, const char* name, const char* hash, const char* rights);
int users_remove(UserTable* table, const char* name);
int users_set_hash(UserTable* table, const char* name, const char* hash);
int users_set_rights(UserTable* table, const char* name, const char* rights);

// Working memory of libxcrypt for one hash or check.
struct HashScratch {
    crypt_data data;
};

// A new yescrypt hash of the password with a fresh random salt.
int password_hash(const char* password, char* hash, size_t hash_size, HashScratch* scratch);
// True when the password matches the hash; a missing user is checked
// against a dummy hash, so that both take the same time.
bool password_check(const char* password, const UserRecord* user, HashScratch* scratch);

// The 30 characters for StateRecord.user_rights: the rights padded with
// blanks (no terminator).
void rights_field(const char* rights, char field[USER_RIGHTS_MAX]);
bool may_end_shell(const UserRecord& user);
