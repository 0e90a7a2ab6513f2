// Small host-side helpers that the end-to-end and system tests, the
// loader's stand-in and the benchmarks share: the whole of a host file or
// of a shell command's output, bytes as hex, and the processes that run a
// machine's programs. Header only, so that programs without the test
// libraries can use them too.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// Everything left to read from `f`.
inline std::string read_stream(FILE* f) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// The echo of the `i`th key of a latency run: three characters at the start
// of the line, each unlike the one before it in the same place.
inline std::string echo_token(int i) {
    return std::string("\r") + static_cast<char>('a' + i % 26) + static_cast<char>('A' + i % 26) +
           static_cast<char>('0' + i % 10);
}

// The bytes of a host file; "" when it cannot be read.
inline std::string read_host_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string out = read_stream(f);
    std::fclose(f);
    return out;
}

// The full path of a program on the PATH; "" when it is not installed.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

// What `command` writes on its standard output, run by the host's shell.
inline std::string shell_output(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string out = read_stream(p);
    pclose(p);
    return out;
}

// Upper-case hex, two digits a byte: "\x1b[A" -> "1B5B41".
inline std::string hex_of(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

// Processes whose program file lies inside `folder` (a machine's copies of
// the programs), with their pids; false when /proc cannot be read.
inline bool find_processes_under(const std::string& folder, std::vector<int>* pids) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char target[4096];
        std::string exe = std::string("/proc/") + e->d_name + "/exe";
        ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (std::string(target).rfind(folder, 0) == 0) pids->push_back(std::atoi(e->d_name));
    }
    closedir(proc);
    return true;
}
