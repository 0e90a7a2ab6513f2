// Fuzz target: any bytes as the stack file that a command left. The loader's
// check never faults; a copy is taken only of a sound file; after a rebuild
// from the copy the file is sound and the menu program pops a level of the
// path from it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/stack.h"
#include "platform/dos/dos.h"
#include "tests/e2e/machine_folder.h"

namespace {

bool started = false;
std::string stack_host;
MachineFolder folder;  // removed when the process ends

void start_machine() {
    // Every input is a truncated and rewritten file: in memory where there
    // is a memory file system, since a disk's truncations are slow.
    std::error_code no_shm;
    std::filesystem::path where = std::filesystem::is_directory("/dev/shm", no_shm)
                                      ? std::filesystem::path("/dev/shm")
                                      : std::filesystem::temp_directory_path();
    if (!folder.make("tavostack-fuzz", {"C/MENU"}, where.string())) std::abort();
    if (machine_start_for_test(folder.path().c_str()) != DOS_OK) std::abort();
    stack_host = folder.host("C/MENU/TAVOMENU.DAT");
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started) start_machine();
    // At most a few levels: the bytes give the records' contents.
    if (size > 12 * STACK_RECORD_SIZE) size = 12 * STACK_RECORD_SIZE;
    FILE* f = std::fopen(stack_host.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    int handle = -1;
    if (dos_open("C:\\MENU\\TAVOMENU.DAT", DOS_READ_WRITE, &handle) != DOS_OK) std::abort();

    StackCopy copy;
    stack_copy_initial(&copy);
    int soundness = stack_check(handle);
    if (soundness == STACK_SOUND) {
        if (!stack_take_copy(handle, &copy)) std::abort();
        if (copy.count < 1 || copy.count > copy.level) std::abort();
    }
    char rights[STACK_USER_RIGHTS_SIZE];
    std::memset(rights, 'R', sizeof rights);
    if (stack_rebuild(handle, copy, CommandRecord{}, OUTCOME_NONE, rights) != DOS_OK) std::abort();
    if (stack_check(handle) != STACK_SOUND) std::abort();
    StackFile s;
    stack_attach(&s, handle, nullptr);
    if (read_state(&s) != STACK_OK || pop_level(&s) != STACK_OK) std::abort();
    if (s.state.level < 0 || s.current_menu[0] == '\0') std::abort();
    if (std::memcmp(s.state.user_rights, rights, sizeof rights) != 0) std::abort();
    dos_close(handle);
    return 0;
}
