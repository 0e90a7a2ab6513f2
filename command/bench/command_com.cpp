// Figures of COMMAND.COM beside the host's own tools, measured in one run:
// the time to start and run one built-in ("/C VER" against sh -c true), a
// DIR over a directory of 2,000 files, and COPY and TYPE of a 50 MB file
// against cp and cat. Timings are medians; compare them as ratios.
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

int64_t median_run(int times, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& directory) {
    std::vector<int64_t> runs;
    for (int i = 0; i < times; ++i) runs.push_back(timed_run(args, env, directory));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void line(const char* what, int64_t ours, int64_t host, const char* host_name) {
    std::printf("%-34s %9.2f ms   %-10s %9.2f ms   ratio %5.1f\n", what, ours / 1000.0, host_name,
                host / 1000.0, host > 0 ? static_cast<double>(ours) / host : 0.0);
}

}  // namespace

int main() {
    TestMachine machine(false);
    if (machine.folder().empty()) return 1;
    std::string command = TestMachine::diskette_dir() + "/COMMAND.COM";
    std::vector<std::string> env = machine.env();
    std::string c = machine.host_path("C");

    line("start, /C VER", median_run(21, {command, "/C", "VER"}, env, c),
         median_run(21, {"/bin/sh", "-c", "true"}, env, c), "sh -c true");

    std::string many = machine.host_path("C/MANY");
    mkdir(many.c_str(), 0755);
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C/MANY/F%05d.TXT", i);
        machine.write_file(name, "x");
    }
    line("DIR of 2,000 files", median_run(7, {command, "/C", "DIR MANY"}, env, c),
         median_run(7, {"/bin/ls", "-l", "MANY"}, env, c), "ls -l");

    std::string big(50'000'000, 'b');
    machine.write_file("C/BIG.DAT", big);
    big.clear();
    line("COPY of 50 MB", median_run(5, {command, "/C", "COPY BIG.DAT A:"}, env, c),
         median_run(5, {"/bin/cp", "BIG.DAT", "../A/BIG2.DAT"}, env, c), "cp");
    line("TYPE of 50 MB", median_run(5, {command, "/C", "TYPE BIG.DAT"}, env, c),
         median_run(5, {"/bin/cat", "BIG.DAT"}, env, c), "cat");
    return 0;
}
