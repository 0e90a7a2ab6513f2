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

inline std::string bench_item_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Menu entry number %02d", i + 1);
    return name;
}

// The menu as the bytes of a menu file.
inline std::string bench_menu_bytes() {
    Menu menu{};
    menu.header = blank_menu_header();
    MenuHeader& h = menu.header;
    std::snprintf(h.heading[0], HEADING_SIZE, "Benchmark Menu");
    h.outer_frame_color = 0x17;
    h.inner_frame_color = 0x1F;
    h.unselected_color = 0x17;
    h.selected_color = 0x4F;
    h.status_color = 0x1E;
    h.heading_color = 0x1E;
    h.message_color = 0x1F;
    for (int i = 0; i < MAX_ITEMS; ++i) {
        menu.items[i] = blank_menu_item();
        std::snprintf(menu.items[i].description, ITEM_TEXT_SIZE, "%.50s",
                      bench_item_name(i).c_str());
        std::snprintf(menu.items[i].command_line, ITEM_TEXT_SIZE, "ECHO %d", i + 1);
        menu.items[i].return_type = RETURN_NONE;
    }
    menu.items[15].return_type = RETURN_TERMINATE;
    menu.items[15].command_line[0] = '\0';
    h.item_count = MAX_ITEMS;
    h.box_visible = menu_box_visible(h);
    normalise_descriptions(&h, menu.items);
    uint8_t bytes[MENU_FILE_MAX_SIZE];
    size_t n = encode_menu(menu, bytes, sizeof bytes);
    return std::string(reinterpret_cast<char*>(bytes), n);
}

// CPU time in ms of the processes descending from any of `roots` (the
// loader runs its children in a pseudo-terminal and session of their own).
inline double tree_cpu_ms(const std::vector<int>& roots) {
    struct Proc {
        int pid, ppid;
        unsigned long ticks;
    };
    std::vector<Proc> procs;
    DIR* d = opendir("/proc");
    if (!d) return -1;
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
        if (!p) continue;
        char state;
        int ppid;
        unsigned long skip[9], utime, stime;
        if (std::sscanf(p + 2, "%c %d %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &state, &ppid,
                        &skip[0], &skip[1], &skip[2], &skip[3], &skip[4], &skip[5], &skip[6],
                        &skip[7], &skip[8], &utime, &stime) == 13)
            procs.push_back({std::atoi(e->d_name), ppid, utime + stime});
    }
    closedir(d);
    double ticks = 0;
    for (const Proc& proc : procs) {
        int pid = proc.pid;
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            if (std::find(roots.begin(), roots.end(), pid) != roots.end()) {
                ticks += static_cast<double>(proc.ticks);
                break;
            }
            int parent = 0;
            for (const Proc& q : procs)
                if (q.pid == pid) parent = q.ppid;
            pid = parent;
        }
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}
