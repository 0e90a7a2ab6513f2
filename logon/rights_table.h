// The rights table of a logon through the host's accounts (logon=pam):
// \MENU\TAVORGHT.DAT beside the user file, one text line per host user or
// host group, "user:NAME:RIGHTS" or "group:NAME:RIGHTS". A user's rights
// are those of its own line and of each group it is a member of, each
// character once. Lines that are empty or begin with "#" are comments.
// Names are the host's, compared as the host does (case counts).
#pragma once

#include <cstddef>

#include "logon/users.h"

constexpr int RIGHTS_NAME_MAX = 32;  // a host user or group name
constexpr int RIGHTS_ENTRY_MAX = 200;
constexpr int RIGHTS_LINE_MAX = 6 + RIGHTS_NAME_MAX + 1 + USER_RIGHTS_MAX;
constexpr int RIGHTS_FILE_MAX = RIGHTS_ENTRY_MAX * (RIGHTS_LINE_MAX + 1) + 4096;  // comments too
constexpr int RIGHTS_GROUPS_MAX = 64;  // host groups of one user that are looked at
constexpr const char* RIGHTS_FILE_PATH = "\\MENU\\TAVORGHT.DAT";

struct RightsEntry {
    bool group;
    char name[RIGHTS_NAME_MAX + 1];
    char rights[USER_RIGHTS_MAX + 1];
};

struct RightsTable {
    RightsEntry entries[RIGHTS_ENTRY_MAX];
    int count;
    int bad_line;  // first line that is no entry (1-based), 0 when none
};

// The host groups of one user, by name.
struct HostGroups {
    char names[RIGHTS_GROUPS_MAX][RIGHTS_NAME_MAX + 1];
    int count;
};

// Malformed lines (and a second line of one name) are skipped; the first
// is noted in bad_line, so that the logon works for the good ones while
// the tool refuses to rewrite the file.
void rights_parse(const char* text, size_t length, RightsTable* table);
bool rights_format(const RightsTable& table, char* text, size_t size, size_t* length);
// A host user or group name: 1 to 32 printable characters, no blank or ":".
bool rights_name_valid(const char* name);
// Sets the rights of the user's or group's line, made when missing.
int rights_set(RightsTable* table, bool group, const char* name, const char* rights);
int rights_remove(RightsTable* table, bool group, const char* name);
// The 30 characters of the stack file's rights field of a user who is a
// member of `groups`: its own line's rights, then each group's, each
// character once, blank padded (no terminator).
void rights_of(const RightsTable& table, const char* user, const HostGroups& groups,
               char field[USER_RIGHTS_MAX]);
// The host groups of a host user (its primary group too); none for a name
// the host does not know.
void host_groups_of(const char* user, HostGroups* groups);
