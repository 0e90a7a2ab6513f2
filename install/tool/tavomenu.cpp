// tavomenu: the command that an installation puts on the host's PATH. It
// finds the user's machine folder (TAVO_MACHINE, --machine, or the user's
// own under $XDG_DATA_HOME/tavomenu), makes it on first use from the
// installed distribution diskette the way `make run` makes build/machine,
// brings its programs up to the installation's, and starts TAVOMENU there.
// It may be a user's login shell: started as "-tavomenu", it gives the
// menus only and refuses to run a command given to the shell ("-c").
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "install/prepare.h"
#include "platform/dos/machine_folder.h"

extern char** environ;

namespace {

InstallState install_state;

constexpr const char* VERSION = "1.00";

const char USAGE[] =
    "usage: tavomenu [--machine DIR] [COMMAND...]\n"
    "       tavomenu --help | --version\n"
    "Starts the TAVOMENU menu shell in this terminal (80 x 25 or larger).\n"
    "\n"
    "  --machine DIR  the machine folder to use (default: TAVO_MACHINE, else\n"
    "                 $XDG_DATA_HOME/tavomenu, ~/.local/share/tavomenu)\n"
    "  COMMAND        a command the machine runs once before the first menu\n"
    "\n"
    "A machine folder that does not exist yet is made: drive A is the\n"
    "distribution diskette, drive C the system installed with INSTALL's\n"
    "default answers. Later starts bring only its programs up to date.\n"
    "As a login shell (chsh -s .../tavomenu) it gives the menus only.\n";

int fail(const char* format, const char* what) {
    std::fprintf(stderr, "tavomenu: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    return 1;
}

// The diskette beside this program: where the installation puts it
// (TAVO_DISKETTE_FROM_BIN, from the build) or in the build tree
// (tools/../diskette).
std::string find_diskette() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string bin(self);
    bin.resize(bin.rfind('/'));
    for (const std::string& candidate : {bin + "/" + TAVO_DISKETTE_FROM_BIN, bin + "/../diskette"}) {
        char real[PATH_MAX];
        if (realpath(candidate.c_str(), real) && access((std::string(real) + "/TAVOMENU.EXE").c_str(), X_OK) == 0)
            return real;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    bool login = argc > 0 && argv[0] && argv[0][0] == '-';
    std::string machine;
    std::vector<char*> command;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (login || std::strcmp(a, "-c") == 0) {
            // A login shell given a command (ssh host CMD, scp, sftp) would
            // let its user past the menus.
            // The words go to standard error, which ssh passes on to the
            // client as it is; standard output would be read by scp or sftp
            // as their protocol.
            return fail("%s",
                        "this account gives the menus only: commands, scp and sftp are "
                        "refused; log in without a command (ssh -t) to use the menus.");
        }
        if (command.empty() && std::strcmp(a, "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (command.empty() && std::strcmp(a, "--version") == 0) {
            std::printf("tavomenu %s\n", VERSION);
            return 0;
        }
        if (command.empty() && std::strcmp(a, "--machine") == 0) {
            if (i + 1 >= argc) return fail("%s", "--machine needs a folder.");
            machine = argv[++i];
            continue;
        }
        if (command.empty() && std::strncmp(a, "--machine=", 10) == 0) {
            machine = a + 10;
            continue;
        }
        if (command.empty() && a[0] == '-' && a[1] == '-')
            return fail("unknown option %s (tavomenu --help tells the options).", a);
        command.push_back(argv[i]);
    }
    char found[PATH_MAX];
    if (machine_folder_lookup(machine.c_str(), found, sizeof found) == MACHINE_FOLDER_NONE)
        return fail("%s", "no home folder: name the machine with --machine DIR.");
    machine = found;
    // The machine is started from inside its drives: a folder given
    // relative to here must not be taken relative to them.
    if (machine[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return fail("%s", "the current folder is gone.");
        machine = std::string(here) + "/" + machine;
    }
    std::string diskette = find_diskette();
    if (diskette.empty())
        return fail("%s", "the distribution diskette of this installation is missing.");

    char error[PATH_MAX + 200];
    if (prepare_machine(&install_state, machine.c_str(), diskette.c_str(), error, sizeof error) !=
        PREPARE_OK)
        return fail("%s", error);
    char folder[PATH_MAX];
    if (!realpath(machine.c_str(), folder)) return fail("the machine folder %s is gone.", machine.c_str());

    std::string menu = std::string(folder) + "/C/MENU";
    std::string loader = menu + "/TAVOMENU.EXE";
    if (setenv("TAVO_MACHINE", folder, 1) != 0 || chdir(menu.c_str()) != 0)
        return fail("%s has no C:\\MENU.", folder);
    std::vector<char*> args;
    args.push_back(loader.data());
    args.insert(args.end(), command.begin(), command.end());
    args.push_back(nullptr);
    execve(loader.c_str(), args.data(), environ);
    return fail("cannot start %s.", loader.c_str());
}
