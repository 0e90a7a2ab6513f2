// Big folders beside the host's tools, in one run: DIR of 100,000 and
// 300,000 files against ls -l, and COPY onto 1,000, 10,000 and 100,000
// files that are there already (each one replaced) against cp -p onto its
// own copies. What the disk still has to write is written (sync) before
// every timing, ours and the peer's alike, so that neither pays for the
// other's flushes. Medians of interleaved runs; compare them as ratios.
//   bench_folders [largest]  (largest folder: 300000 by default)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "command/bench/timed_run.h"
#include "tests/e2e/pty_screen.h"

namespace {

// Runs argv after a sync, so that it pays for no earlier program's
// writes; microseconds taken, -1 when it failed.
int64_t synced_run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& directory) {
    sync();
    bool ok = false;
    int64_t took = timed_run(args, env, directory, &ok);
    return ok ? took : -1;
}

int64_t median(std::vector<int64_t> runs) {
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? -1 : runs[runs.size() / 2];
}

void make_files(const std::string& folder, int from, int to) {
    mkdir(folder.c_str(), 0755);
    for (int i = from; i < to; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/F%06d.DAT", i);
        int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        if (write(fd, name + 1, 7) != 7) std::fprintf(stderr, "short write in %s\n", name);
        close(fd);
    }
}

void line(const char* what, int files, int64_t ours, int64_t theirs, const char* peer,
          double goal) {
    double ratio = ours > 0 && theirs > 0 ? static_cast<double>(ours) / theirs : 0.0;
    std::printf("%-6s %7d files %9.1f ms   %-6s %9.1f ms   ratio %5.2f (goal %.0fx: %s)\n", what,
                files, ours / 1000.0, peer, theirs / 1000.0, ratio, goal,
                ratio > 0 && ratio <= goal ? "met" : "not met");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int largest = argc > 1 ? std::atoi(argv[1]) : 300000;
    TestMachine machine(false);
    if (machine.folder().empty()) return 1;
    std::string command = TestMachine::diskette_dir() + "/COMMAND.COM";
    std::vector<std::string> env = machine.env();
    std::vector<std::string> host_env = {"PATH=/usr/bin:/bin", "LANG=C"};
    std::string c = machine.host_path("C");

    // COPY onto files that are there: SRC onto OURS (filled by a first COPY),
    // and cp onto THEIRS (filled by a first cp).
    for (int files : {1000, 10000, 100000}) {
        if (files > largest) break;
        for (const char* f : {"/SRC", "/OURS", "/THEIRS"})
            if (!remove_tree(c + f)) return 1;
        make_files(c + "/SRC", 0, files);
        mkdir((c + "/OURS").c_str(), 0755);
        mkdir((c + "/THEIRS").c_str(), 0755);
        synced_run({command, "/C", "COPY \\SRC\\*.* \\OURS"}, env, c);
        synced_run({"/bin/sh", "-c", "cp -pR SRC/. THEIRS/"}, host_env, c);
        std::vector<int64_t> ours, theirs;
        int reps = files >= 100000 ? 1 : 3;
        for (int r = 0; r < reps; ++r) {
            ours.push_back(synced_run({command, "/C", "COPY \\SRC\\*.* \\OURS"}, env, c));
            theirs.push_back(synced_run({"/bin/sh", "-c", "cp -pR SRC/. THEIRS/"}, host_env, c));
        }
        line("COPY", files, median(ours), median(theirs), "cp", 3);
    }
    for (const char* f : {"/SRC", "/OURS", "/THEIRS"})
        if (!remove_tree(c + f)) return 1;

    // DIR of a folder as it grows.
    int made = 0;
    for (int files : {100000, 300000}) {
        if (files > largest) break;
        make_files(c + "/BIG", made, files);
        made = files;
        std::vector<int64_t> ours, theirs;
        for (int r = 0; r < 3; ++r) {
            ours.push_back(synced_run({command, "/C", "DIR \\BIG"}, env, c));
            theirs.push_back(synced_run({"/bin/ls", "-l", c + "/BIG"}, host_env, c));
        }
        line("DIR", files, median(ours), median(theirs), "ls -l", 2);
    }
    return remove_tree(c + "/BIG") ? 0 : 1;
}
