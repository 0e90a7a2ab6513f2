// The long soak: 5,000 round trips menu -> command -> menu through the
// loader, then 5,000 submenu opens with Esc; prints the loader's open
// descriptors, its resident memory and the stack file's size at the start,
// the middle and the end of each phase.
//   bench_soak [round trips] [submenu opens]
#include "tests/system/soak.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void print_phase(const char* name, const SoakPhase& p) {
    std::printf("%s: %d done in %.1f s (%.1f ms each)\n", name, p.completed, p.seconds,
                p.completed ? p.seconds * 1000 / p.completed : 0.0);
    std::printf("  %8s %12s %14s %12s\n", "after", "descriptors", "loader VmRSS", "stack file");
    for (int i = 0; i < p.sample_count; ++i)
        std::printf("  %8d %12d %10ld KiB %8ld bytes\n", p.samples[i].done,
                    p.samples[i].descriptors, p.samples[i].resident_kib, p.samples[i].stack_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    int trips = argc > 1 ? std::atoi(argv[1]) : 5000;
    int opens = argc > 2 ? std::atoi(argv[2]) : trips;
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    static SoakReport report;
    run_soak(trips, opens, 3, &report);
    print_phase("round trips menu -> command -> menu", report.round_trips);
    print_phase("submenu opens and Esc", report.submenus);
    if (report.failure[0]) {
        std::printf("stopped: %s\n", report.failure);
        return 1;
    }
    return 0;
}
