// Starting a process on a pseudo-terminal of its own, for the tests and
// benchmarks that drive a program through a real terminal. Header only, so
// that programs without the test libraries can use it too.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

// As fork(), the child on a fresh pseudo-terminal of rows x cols as its
// controlling terminal and standard streams; the parent gets the master in
// *master.
inline pid_t fork_on_pty(int* master, int rows = 25, int cols = 80) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    return forkpty(master, nullptr, nullptr, &ws);
}

// Runs argv[0] (a host path) on a pseudo-terminal of rows x cols, with
// exactly the environment `env`, in `directory`: the pid (negative when it
// could not start), and the master, non-blocking and closed on exec, in
// *master. The child exits 126 when the folder is missing, 127 when the
// program cannot be run.
inline pid_t launch_on_pty(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& directory,
                           int rows, int cols, int* master) {
    std::vector<std::string> words = argv, names = env;
    std::vector<char*> av, ev;
    for (std::string& w : words) av.push_back(w.data());
    for (std::string& n : names) ev.push_back(n.data());
    av.push_back(nullptr);
    ev.push_back(nullptr);
    pid_t pid = fork_on_pty(master, rows, cols);
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        signal(SIGPIPE, SIG_DFL);
        execve(av[0], av.data(), ev.data());
        _exit(127);
    }
    if (pid > 0) {
        fcntl(*master, F_SETFL, fcntl(*master, F_GETFL) | O_NONBLOCK);
        fcntl(*master, F_SETFD, FD_CLOEXEC);
    }
    return pid;
}
