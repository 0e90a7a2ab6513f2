// Figures for the operating system half of the machine layer: what one
// path resolution, an open and close, a directory search and a read of the
// session state cost, in and out of a session, on a machine made in /tmp.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "tests/e2e/machine_folder.h"

namespace {

// Times single calls of the DOS layer and prints the mean microseconds of each. main() builds a
// machine folder with a small menu directory and a crowded one, then calls run_all() twice, first
// with the state held in the process and then inside a session, so that the two tables can be
// compared line by line. measure() does the timing, with now_us() as its clock.
double now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// f runs rounds + 1 times, the first outside the timing. The mean includes the loop and the call
// of f, and a failing call is timed like any other.
template <typename F>
void measure(const char* what, int rounds, F f) {
    f();  // warm the caches once
    double start = now_us();
    for (int i = 0; i < rounds; ++i) f();
    double each = (now_us() - start) / rounds;
    printf("  %-52s %9.2f us\n", what, each);
}

void run_all(const char* label) {
    printf("%s\n", label);
    char host[4096];
    measure("resolve C:\\MENU\\MAIN.MNU (exact case)", 20000,
            [&] { dos_resolve("C:\\MENU\\MAIN.MNU", host, sizeof host); });
    measure("resolve c:\\menu\\main.mnu (case folded)", 20000,
            [&] { dos_resolve("c:\\menu\\main.mnu", host, sizeof host); });
    // On disk the names are "mixed" and "Readme.Txt", so neither part matches as spelled and the
    // directory has to be searched.
    measure("resolve C:\\MIXED\\README.TXT (scan of 500 names)", 2000,
            [&] { dos_resolve("C:\\MIXED\\README.TXT", host, sizeof host); });
    // main() creates no such file, so this is the path of a lookup that finds nothing.
    measure("resolve a new name (not there yet)", 20000,
            [&] { dos_resolve("C:\\MENU\\NEW.DAT", host, sizeof host); });
    measure("open and close C:\\MENU\\MAIN.MNU", 20000, [&] {
        int handle = 0;
        if (dos_open("C:\\MENU\\MAIN.MNU", DOS_READ, &handle) == DOS_OK) dos_close(handle);
    });
    // One round walks the whole directory, so the figure is for about 500 names, not for one;
    // hence only 20 rounds.
    measure("find *.* over 500 names (whole search)", 20, [&] {
        DosFindData find;
        int error = dos_find_first("C:\\MIXED\\*.*", 0, &find);
        while (error == DOS_OK) error = dos_find_next(&find);
    });
    // What a menu costs to see whether the configuration changed, against
    // reading it again each time.
    measure("stamp of C:\\MENU\\TAVOCNFG.DAT (changed or not)", 20000, [&] {
        DosFileStamp stamp;
        (void)dos_file_stamp("C:\\MENU\\TAVOCNFG.DAT", &stamp);
    });
    measure("open, read 32 bytes, close C:\\MENU\\TAVOCNFG.DAT", 20000, [&] {
        int handle = 0;
        char bytes[32];
        int done = 0;
        if (dos_open("C:\\MENU\\TAVOCNFG.DAT", DOS_READ, &handle) != DOS_OK) return;
        dos_read(handle, bytes, sizeof bytes, &done);
        dos_close(handle);
    });
    measure("dos_get_drive (reads the session state)", 50000, [&] { (void)dos_get_drive(); });
    // DOS counts drives from A as 0, so 2 is C, the drive the folder provides.
    measure("dos_set_drive (writes the session state)", 20000, [&] { dos_set_drive(2); });
    measure("bios_get_ticks", 50000, [&] { (void)bios_get_ticks(); });
}

}  // namespace

int main() {
    MachineFolder machine;
    if (!machine.make("tavo-bench-dos", {"C/MENU", "C/mixed"})) return 1;
    std::filesystem::path folder = machine.path();
    // The unnamed stream is closed at the end of the statement, so the content is on file before
    // anything is measured.
    std::ofstream(folder / "C" / "MENU" / "MAIN.MNU") << "menu";
    // 23 characters and 9 spaces make the 32 bytes that the read in run_all() asks for.
    std::ofstream(folder / "C" / "MENU" / "TAVOCNFG.DAT") << "N25YN00NN0000N00NNNNNNN         ";
    for (int i = 0; i < 500; ++i)
        std::ofstream(folder / "C" / "mixed" / ("f" + std::to_string(i) + ".dat")) << i;
    std::ofstream(folder / "C" / "mixed" / "Readme.Txt") << "r";

    if (machine_start_for_test(folder.c_str()) != DOS_OK) return 1;
    run_all("Outside a session (state in the process):");

    // Set before machine_start(), so that the second start uses the same folder and files as the
    // first.
    setenv("TAVO_MACHINE", folder.c_str(), 1);
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    if (machine_start(1, argv) != DOS_OK || machine_session_begin() != DOS_OK) return 1;
    run_all("In a session (state read from the session file, written under its lock):");
    machine_session_end();

    return 0;
}
