// Preparing machine folders on the host: the copies of the diskette onto
// drive A, the first installation onto drive C, and the programs brought up
// to date afterwards; see prepare.h.
#include "install/prepare.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

// Puts the line for the user; false, for the callers that stop there.
bool say(char* error, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A text longer than size is cut but still terminated. The fixed false lets a caller report and
// stop in one return statement.
bool say(char* error, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, size, format, args);
    va_end(args);
    return false;
}

// A file that cannot be opened counts as different, so update_host_file goes on to copy instead of
// trusting the target.
bool same_bytes(const char* a, const char* b) {
    FILE* fa = fopen(a, "rbe");
    if (!fa) return false;
    FILE* fb = fopen(b, "rbe");
    if (!fb) {
        fclose(fa);
        return false;
    }
    bool same = true;
    char ba[65536], bb[65536];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        // The lengths are compared first, so memcmp sees only bytes that both reads delivered.
        same = na == nb && memcmp(ba, bb, na) == 0;
        // A short block is the last one: 70000 bytes end in the second round with 4464, while
        // exactly 65536 need a further round that reads 0.
        if (na == 0 || na < sizeof ba) break;
    }
    fclose(fa);
    fclose(fb);
    return same;
}

// Every file of the diskette, its folders made on the way.
bool copy_tree(const fs::path& from, const fs::path& to, char* error, size_t size) {
    std::error_code e;
    fs::create_directories(to, e);
    // Files that only the target has are left alone; nothing is deleted here.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, e)) {
        fs::path target = to / entry.path().filename();
        if (entry.is_directory()) {
            // The inner call has already put its message in error, so it is passed up unchanged.
            if (!copy_tree(entry.path(), target, error, size)) return false;
        } else if (entry.is_regular_file() &&
                   !update_host_file(entry.path().c_str(), target.c_str())) {
            return say(error, size, "%s cannot be written", target.c_str());
        }
    }
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, so the failure shows only here.
    if (e) return say(error, size, "%s cannot be read", from.c_str());
    return true;
}

// What tells a host file from any other version of it: device, inode,
// size, mode, and the time of its last change, which no program can set
// back. "-" for a file that is not there.
void add_identity(std::string* out, const fs::path& path) {
    struct stat st;
    char line[160];
    if (stat(path.c_str(), &st) != 0)
        snprintf(line, sizeof line, " -");
    else
        snprintf(line, sizeof line, " %llx:%llx:%llx:%o:%lld.%09ld",
                 static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino),
                 static_cast<unsigned long long>(st.st_size), static_cast<unsigned>(st.st_mode),
                 static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    *out += line;
}

// The diskette's files beside their copies on drive A, each folder with
// its own identity (an entry added or removed changes it), in name order.
void add_tree_stamp(std::string* out, const fs::path& from, const fs::path& to) {
    *out += "folder " + from.string();
    add_identity(out, from);
    *out += "\n";
    std::error_code e;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, e))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        fs::path target = to / entry.path().filename();
        if (entry.is_directory(e)) {
            add_tree_stamp(out, entry.path(), target);
            continue;
        }
        *out += "file " + entry.path().filename().string();
        add_identity(out, entry.path());
        add_identity(out, target);
        *out += "\n";
    }
}

// The state of an installation and of the machine's copies of it, as a few
// calls to stat see it: equal to the stamp of the last time the copies were
// found up to date, nothing needs to be read or compared.
std::string installation_stamp(const fs::path& machine, const fs::path& disk) {
    std::string out;
    add_tree_stamp(&out, disk, machine / "A");
    out += "command";
    add_identity(&out, machine / "C/COMMAND.COM");
    std::error_code e;
    for (const fs::directory_entry& entry : fs::directory_iterator(disk, e)) {
        if (entry.path().extension() != ".EXE") continue;
        out += "\nprogram " + entry.path().filename().string();
        add_identity(&out, machine / "C/MENU" / entry.path().filename());
    }
    return out + "\n";
}

// The stamp is a hint and no more: a lost or torn one costs one full
// comparison at the next start.
bool stamp_matches(const fs::path& file, const std::string& stamp) {
    FILE* f = fopen(file.c_str(), "rbe");
    if (!f) return false;
    std::string text(stamp.size() + 1, '\0');
    size_t n = fread(text.data(), 1, text.size(), f);
    fclose(f);
    return n == stamp.size() && text.compare(0, n, stamp) == 0;
}

void write_stamp(const fs::path& file, const std::string& stamp) {
    std::string temporary = file.string() + ".new";
    FILE* f = fopen(temporary.c_str(), "wbe");
    if (!f) return;
    bool good = fwrite(stamp.data(), 1, stamp.size(), f) == stamp.size();
    good = fclose(f) == 0 && good;
    if (!good || rename(temporary.c_str(), file.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace

// Replaces the target whole or not at all: the new bytes go to a temporary file, and a failure
// before the rename leaves the old file as it was.
bool update_host_file(const char* from, const char* to) {
    struct stat source;
    if (stat(from, &source) != 0) return false;
    struct stat target;
    // Only the content decides; a target with equal bytes keeps its own mode. The size test spares
    // reading files that must differ.
    if (stat(to, &target) == 0 && target.st_size == source.st_size && same_bytes(from, to))
        return true;
    // It lies beside the target because rename cannot cross file systems. mkstemp writes the real
    // name over the X's in this same string.
    std::string temporary = fs::path(to).parent_path() / ".tavo-new-XXXXXX";
    int out = mkstemp(temporary.data());
    if (out < 0) return false;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    // A source that cannot be opened skips the loop and reaches the common cleanup, which removes
    // the temporary file.
    bool good = in >= 0;
    char buffer[65536];
    while (good) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        // A write may take less than asked: if 40000 of 65536 bytes go out, the next round sends
        // the remaining 25536.
        for (ssize_t done = 0; good && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            good = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    if (in >= 0) close(in);
    // mkstemp creates the file for its owner only, so the source's mode, execute bits included, is
    // set here. The fsync comes before the rename so that the target's name is not given to data
    // still unwritten.
    good = good && fchmod(out, source.st_mode & 07777) == 0 && fsync(out) == 0;
    // close stands on the left so that it runs even when good is already false.
    good = close(out) == 0 && good;
    // The rename leaves a running program its old image: no "busy" file.
    if (!good || rename(temporary.c_str(), to) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int prepare_drive_c(InstallState* state, const char* folder, char* error, size_t size) {
    // The interpreter that copies starts where INSTALL would stand: on the
    // diskette's root.
    std::string diskette = std::string(folder) + "/A";
    if (chdir(diskette.c_str()) != 0 || machine_start_in(folder) != DOS_OK) {
        say(error, size, "%s is not a machine folder with drives A and C", folder);
        return PREPARE_FAILED;
    }
    if (!dos_drive_exists(0) || !dos_drive_exists(2)) {
        say(error, size, "the machine needs drive A (the diskette) and drive C");
        return PREPARE_FAILED;
    }
    dos_set_drive(0);
    dos_chdir("\\");
    install_setup(state, machine_is_mono());
    install_files(state);
    int handle;
    if (dos_open("C:\\MENU\\TAVOCNFG.DAT", DOS_READ, &handle) != DOS_OK) {
        say(error, size, "the installation did not write C:\\MENU\\TAVOCNFG.DAT");
        return PREPARE_FAILED;
    }
    dos_close(handle);
    return PREPARE_OK;
}

int prepare_machine(InstallState* state, const char* folder, const char* diskette, char* error,
                    size_t size) {
    fs::path machine(folder), disk(diskette);
    std::error_code e;
    if (!fs::is_regular_file(disk / "TAVOMENU.EXE", e) ||
        !fs::is_regular_file(disk / "COMMAND.COM", e)) {
        say(error, size, "no distribution diskette in %s", diskette);
        return PREPARE_FAILED;
    }
    // A machine of one's own: others have no business in it.
    fs::create_directories(machine.parent_path(), e);
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        say(error, size, "the machine folder %s cannot be made: %s", folder, strerror(errno));
        return PREPARE_FAILED;
    }
    int lock = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) {
        say(error, size, "the machine folder %s cannot be opened", folder);
        return PREPARE_FAILED;
    }
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    int status = PREPARE_OK;
    fs::path stamp_file = machine / PREPARE_STAMP_NAME;
    if (stamp_matches(stamp_file, installation_stamp(machine, disk))) {
        close(lock);
        return PREPARE_OK;
    }
    if (!copy_tree(disk, machine / "A", error, size)) {
        status = PREPARE_FAILED;
    } else if (!fs::is_directory(machine / "C" / "MENU", e)) {
        fs::create_directories(machine / "C", e);
        if (update_host_file((disk / "COMMAND.COM").c_str(), (machine / "C/COMMAND.COM").c_str())) {
            status = prepare_drive_c(state, machine.c_str(), error, size);
        } else {
            say(error, size, "%s/C/COMMAND.COM cannot be written", folder);
            status = PREPARE_FAILED;
        }
    } else {
        // The machine is the user's: only its programs follow the diskette.
        bool good =
            update_host_file((disk / "COMMAND.COM").c_str(), (machine / "C/COMMAND.COM").c_str());
        for (const fs::directory_entry& entry : fs::directory_iterator(disk, e)) {
            fs::path installed = machine / "C/MENU" / entry.path().filename();
            if (entry.path().extension() == ".EXE" && fs::exists(installed, e))
                good = update_host_file(entry.path().c_str(), installed.c_str()) && good;
        }
        if (!good) {
            say(error, size, "the programs in %s cannot be brought up to date", folder);
            status = PREPARE_FAILED;
        }
    }
    if (status == PREPARE_OK) write_stamp(stamp_file, installation_stamp(machine, disk));
    close(lock);
    return status;
}
