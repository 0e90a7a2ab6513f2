// How many of vttest's screens the console host shows as tmux does: the
// whole walk of vttest's menus, once through the host and once inside
// tmux, every screen compared (characters, colours, renditions, cursor).
// Prints "vttest: identical N of M screens" and, for each screen that
// differs, its name and its first differing cell.
//   bench_vttest_screens [--identical FILE] [--show NAME]... [PATH...]
// PATH: only the items under these menu paths ("2", "11.1"). --identical
// writes the names of the identical screens to FILE, one a line: the list
// the test keeps identical. --show prints both screens of the screen NAME.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "loader/tests/vttest_walk.h"

int main(int argc, char** argv) {
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    std::string list_file;
    std::vector<std::string> parts, show;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--identical") == 0 && i + 1 < argc)
            list_file = argv[++i];
        else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc)
            show.push_back(argv[++i]);
        else
            parts.push_back(argv[i]);
    }
    vttest_walk::Walk walk;
    walk.show.insert(show.begin(), show.end());
    std::string error;
    if (!walk.start(&error)) {
        std::printf("vttest: not measured (%s)\n", error.c_str());
        return 0;
    }
    int64_t began = vttest_walk::now_ms();
    bool whole = walk.run(parts, &error);
    double seconds = static_cast<double>(vttest_walk::now_ms() - began) / 1000.0;
    int identical = 0;
    for (const vttest_walk::Screen& s : walk.screens()) identical += s.identical;
    std::printf("vttest: identical %d of %zu screens (%.0f s)\n", identical, walk.screens().size(),
                seconds);
    for (const vttest_walk::Screen& s : walk.screens())
        if (!s.identical) std::printf("  %-22s %s\n", s.name.c_str(), s.difference.c_str());
    for (const vttest_walk::Screen& s : walk.screens())
        if (!s.shown.empty()) std::printf("%s:\n%s", s.name.c_str(), s.shown.c_str());
    for (const std::string& n : walk.notes()) std::printf("  note: %s\n", n.c_str());
    for (const vttest_walk::Skipped& s : vttest_walk::SKIPPED)
        std::printf("  skipped %s: %s\n", s.path, s.why);
    if (!list_file.empty()) {
        std::ofstream out(list_file);
        out << "# The vttest screens the console host shows as tmux does; the test keeps\n"
               "# them so. Written by bench_vttest_screens --identical.\n";
        for (const vttest_walk::Screen& s : walk.screens())
            if (s.identical) out << s.name << "\n";
    }
    if (!whole) {
        std::printf("vttest: the walk stopped early: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
