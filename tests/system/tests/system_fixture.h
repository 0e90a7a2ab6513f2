// Helpers of the whole-system tests: menus made from a short description,
// the processes of a machine and what they hold (descriptors, resident
// memory), and a bare pseudo-terminal whose master a test can close to hang
// up the user's terminal.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "tests/e2e/host_tools.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/test_menus.h"

namespace system_test {

// No date prompt, no blanking, no logon: straight to the menu.
inline const char* const QUIET_CONFIG = "N00YN00NN0000N00NNNNNNN";

using test_menus::Entry;
using test_menus::make_menu;
using test_menus::menu_bytes;

// The source tree.
inline std::string source_folder() {
    return TestMachine::source_dir();
}

inline long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Processes whose program file lies inside `folder` (the machine's copies
// of the programs), with their pids.
inline std::vector<int> processes_under(const std::string& folder) {
    std::vector<int> pids;
    find_processes_under(folder, &pids);
    return pids;
}

inline int open_descriptors(int pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    int count = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++count;
    closedir(d);
    return count;
}

// VmRSS of a process in KiB, -1 when it is gone.
inline long resident_kib(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Waits until `done()` holds, polling every 20 ms; false on timeout.
template <typename F>
bool eventually(F done, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(20000);
    }
    return true;
}

// Adds a user through the administration command, password on its input.
inline int add_user(TestMachine& machine, const std::string& name, const std::string& password,
                    const std::string& rights) {
    std::string input = machine.folder() + "/pw.txt";
    std::string text = std::string(password) + "\n" + password + "\n";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string command = "'" + TestMachine::build_dir() + "/tools/tavo-users' --machine '" +
                          machine.folder() + "' add " + name + " '" + rights + "' < '" + input +
                          "' > /dev/null 2>&1";
    int status = std::system(command.c_str());
    std::remove(input.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pids of the machine's program of that name (TAVOMENL.EXE ...).
inline std::vector<int> program_pids(const std::string& folder, const std::string& name) {
    std::vector<int> found;
    for (int pid : processes_under(folder)) {
        char target[4096];
        std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        const char* base = std::strrchr(target, '/');
        if (strcasecmp(base ? base + 1 : target, name.c_str()) == 0) found.push_back(pid);
    }
    return found;
}

// Runs the machine's COMMAND.COM /C with `line` in drive C's folder, its
// input empty; what it wrote (both streams).
inline std::string run_interpreter(TestMachine& machine, const std::string& line) {
    std::string out;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return out;
    std::string program = machine.host_path("C/COMMAND.COM");
    std::vector<std::string> env = machine.env();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string slash_c = "/C";
    std::string text = line;
    char* argv[] = {program.data(), slash_c.data(), text.data(), nullptr};
    std::string dir = machine.host_path("C");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        out += "\n[COMMAND.COM did not end]";
    }
    return out;
}

// A program on a pseudo-terminal that the test drains and may close, the
// way a terminal window that is shut hangs up on its programs.
struct BarePty {
    int master = -1;
    pid_t pid = -1;
    std::string seen;

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory) {
        std::vector<std::string> e = env;
        e.push_back("TERM=xterm-256color");
        pid = start_on_pty(argv, e, directory, &master);
        return pid >= 0;
    }
    // Reads until `text` has been written (as bytes, so plain ASCII only).
    bool wait_for(const std::string& text, int timeout_ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[65536];
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) seen.append(buffer, static_cast<size_t>(n));
                if (n == 0 || (n < 0 && errno == EIO)) return false;
            }
        }
        return true;
    }
    void hang_up() {
        if (master >= 0) close(master);
        master = -1;
    }
    // The exit status, or -1 when the program is still running after the time.
    int wait_exit(int timeout_ms) {
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~BarePty() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
};

}  // namespace system_test
