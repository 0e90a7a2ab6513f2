// Fuzz target: any bytes as the user file. Parsing must stay within the
// table, every record it keeps must be valid, and writing the table out
// and reading it back must give the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logon/users.h"

namespace {
UserTable table;
UserTable again;
char text[USER_FILE_MAX];

void check(const char* bytes, size_t size) {
    users_parse(bytes, size, &table);
    if (table.count < 0 || table.count > USER_MAX) std::abort();
    for (int i = 0; i < table.count; ++i) {
        const UserRecord& user = table.users[i];
        if (!user_name_valid(user.name) || !user_rights_valid(user.rights)) std::abort();
    }
    size_t length = 0;
    if (!users_format(table, text, sizeof text, &length)) std::abort();
    users_parse(text, length, &again);
    if (again.count != table.count || again.bad_line != 0) std::abort();
    for (int i = 0; i < table.count; ++i) {
        if (std::memcmp(&again.users[i], &table.users[i], sizeof(UserRecord)) != 0) {
            // Fields are compared as texts: bytes after the terminator may differ.
            const UserRecord& a = again.users[i];
            const UserRecord& b = table.users[i];
            if (std::strcmp(a.name, b.name) || std::strcmp(a.hash, b.hash) ||
                std::strcmp(a.rights, b.rights)) {
                std::abort();
            }
        }
    }
}

char shaped[USER_FILE_MAX];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(reinterpret_cast<const char*>(data), size);
    // The same bytes with their control characters turned into the file's
    // separators, so that most inputs have lines and fields to read.
    size_t n = size < sizeof shaped ? size : sizeof shaped;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = data[i];
        shaped[i] = c < 16 ? ':' : c < 24 ? '\n' : static_cast<char>(c);
    }
    check(shaped, n);
    return 0;
}
