// DOS paths of any shape through the resolver, on a small machine made in
// /tmp at the first call: whatever comes back stays inside a drive's folder,
// and a canonical path is upper case, "X:\..." and no longer than DOS takes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/e2e/machine_folder.h"

namespace {

MachineFolder g_folder;  // removed when the process ends
long g_resolved;

void report() {
    if (getenv("TAVO_FUZZ_VERBOSE")) fprintf(stderr, "%ld paths resolved\n", g_resolved);
}

void make_machine() {
    if (!g_folder.make("tavo-fuzz-path", {"C/MENU/SUB", "A/x"})) abort();
    std::filesystem::path f = g_folder.path();
    std::filesystem::create_directory_symlink("/", f / "C" / "ROOT");
    std::filesystem::create_directory_symlink(f / "C" / "MENU", f / "C" / "IN");
    if (machine_start_for_test(g_folder.path().c_str()) != DOS_OK) abort();
    atexit(report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_folder.made()) make_machine();
    // Most bytes pick a piece of a path, so that real folders are met often;
    // the others stand for themselves.
    static const char* const PIECES[] = {
        "\\", "/", "..", ".", "MENU", "sub", "C:", "A:", "ROOT", "IN", "X", " ", "*", "x"};
    constexpr size_t PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
    char path[300];
    size_t n = 0;
    for (size_t i = 0; i < size && n < sizeof path - 8; ++i) {
        if (data[i] >= 0xC0) {
            path[n++] = static_cast<char>(data[i] - 0xC0 + 1);  // controls and punctuation
            continue;
        }
        const char* piece = data[i] < 0x80 ? PIECES[data[i] % PIECE_COUNT] : nullptr;
        if (!piece) {
            path[n++] = static_cast<char>(data[i] & 0x7F ? data[i] & 0x7F : '?');
            continue;
        }
        size_t k = strlen(piece);
        memcpy(path + n, piece, k);
        n += k;
    }
    path[n] = '\0';
    char host[4096];
    char canonical[DOS_MAX_PATH + 1];
    int error = dos_resolve(path, host, sizeof host, canonical);
    if (error == DOS_OK) {
        ++g_resolved;
        const std::string& folder = g_folder.path();
        if (strncmp(host, folder.c_str(), folder.size()) != 0) abort();
        const char* rest = host + folder.size();
        if (rest[0] != '/' || (rest[1] != 'A' && rest[1] != 'C') || (rest[2] && rest[2] != '/'))
            abort();
        if (strstr(rest, "/../") || strstr(rest, "/ROOT/")) abort();
        size_t length = strlen(canonical);
        if (length < 3 || length > DOS_MAX_PATH || canonical[1] != ':' || canonical[2] != '\\')
            abort();
        for (const char* c = canonical; *c; ++c)
            if (*c >= 'a' && *c <= 'z') abort();
        // A folder the path names can be made current and comes back.
        struct stat st;
        if (stat(host, &st) == 0 && S_ISDIR(st.st_mode)) {
            if (dos_chdir(path) != DOS_OK) abort();
            char cwd[DOS_MAX_DIR + 1];
            if (dos_get_cwd(canonical[0] - 'A' + 1, cwd) != DOS_OK ||
                strcmp(cwd, canonical + 3) != 0)
                abort();
        }
    } else if (error != DOS_INVALID_DRIVE && error != DOS_PATH_NOT_FOUND &&
               error != DOS_FILE_NOT_FOUND && error != DOS_ACCESS_DENIED) {
        abort();
    }
    return 0;
}
