// What the benchmarks share: the 16-item menu they measure, the same for
// TAVOMENU and for the peers it is compared with (items "Menu entry number
// 01" to "16", each echoing its number, the last one ending the shell), and
// the CPU time of a process tree.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/menu_file.h"
#include "tests/e2e/test_menus.h"

inline std::string bench_item_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Menu entry number %02d", i + 1);
    return name;
}

// The menu as the bytes of a menu file.
inline std::string bench_menu_bytes() {
    Menu menu{};
    menu.header = test_menus::header("Benchmark Menu");
    for (int i = 0; i < MAX_ITEMS; ++i) {
        menu.items[i] = blank_menu_item();
        std::snprintf(menu.items[i].description, ITEM_TEXT_SIZE, "%.50s",
                      bench_item_name(i).c_str());
        std::snprintf(menu.items[i].command_line, ITEM_TEXT_SIZE, "ECHO %d", i + 1);
        menu.items[i].return_type = RETURN_NONE;
    }
    menu.items[15].return_type = RETURN_TERMINATE;
    menu.items[15].command_line[0] = '\0';
    test_menus::finish(&menu, MAX_ITEMS);
    return test_menus::menu_bytes(menu);
}

// The processes descending from any of `roots`, the roots included (the
// loader runs its children in a pseudo-terminal and session of their own).
inline std::vector<int> tree_pids(const std::vector<int>& roots) {
    struct Proc {
        int pid, ppid;
    };
    std::vector<Proc> procs;
    DIR* d = opendir("/proc");
    if (!d) return {};
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string path = std::string("/proc/") + e->d_name + "/stat";
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char buffer[1024] = {};
        size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        buffer[got] = '\0';
        const char* p = std::strrchr(buffer, ')');
        char state;
        int ppid;
        if (p && std::sscanf(p + 2, "%c %d", &state, &ppid) == 2)
            procs.push_back({std::atoi(e->d_name), ppid});
    }
    closedir(d);
    std::vector<int> out;
    for (const Proc& proc : procs) {
        int pid = proc.pid;
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            if (std::find(roots.begin(), roots.end(), pid) != roots.end()) {
                out.push_back(proc.pid);
                break;
            }
            int parent = 0;
            for (const Proc& q : procs)
                if (q.pid == pid) parent = q.ppid;
            pid = parent;
        }
    }
    return out;
}

// A number from /proc/<pid>/<file>: the first field (field < 0) or the
// value after `key`; -1 when there is none.
inline double proc_number(int pid, const char* file, const char* key) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[512];
    double value = -1;
    size_t n = key ? std::strlen(key) : 0;
    while (std::fgets(line, sizeof line, f)) {
        if (key && std::strncmp(line, key, n) != 0) continue;
        value = std::atof(line + n);
        break;
    }
    std::fclose(f);
    return value;
}

// CPU time in ms of the processes descending from any of `roots`.
inline double tree_cpu_ms(const std::vector<int>& roots) {
    double ns = 0;
    for (int pid : tree_pids(roots)) {
        double v = proc_number(pid, "schedstat", nullptr);  // nanoseconds on a CPU
        if (v > 0) ns += v;
    }
    return ns / 1e6;
}
