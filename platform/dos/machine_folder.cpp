// The machine folder of a host command; see machine_folder.h.
#include "platform/dos/machine_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int put(char* out, size_t size, int source, const char* first, const char* second = "") {
    int n = std::snprintf(out, size, "%s%s", first, second);
    // snprintf returns the full length it wanted, without the NUL, so n equal to size is already
    // cut: a 10-character folder needs size 11.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size > 0) out[0] = '\0';
        return MACHINE_FOLDER_NONE;
    }
    return source;
}

}  // namespace

int machine_folder_lookup(const char* given, char* out, size_t size) {
    // The first source that is set decides: if its folder does not fit, the result is
    // MACHINE_FOLDER_NONE and later sources are not tried.
    if (given && *given) return put(out, size, MACHINE_FOLDER_GIVEN, given);
    if (const char* m = std::getenv("TAVO_MACHINE"); m && *m)
        return put(out, size, MACHINE_FOLDER_ENV, m);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return put(out, size, MACHINE_FOLDER_XDG, data, "/tavomenu");
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        // pw_dir lies in getpwuid's static storage, so it is copied out below before another call
        // can overwrite it.
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    if (!home) {
        if (size > 0) out[0] = '\0';
        return MACHINE_FOLDER_NONE;
    }
    return put(out, size, MACHINE_FOLDER_HOME, home, "/.local/share/tavomenu");
}
