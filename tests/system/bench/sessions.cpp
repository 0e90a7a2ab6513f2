// Sessions side by side: SESSIONS loaders (50) on one machine folder at
// once for SECONDS (180), each doing command round trips and submenu opens
// while some replace the shared submenu with COPY. Prints what was done,
// the times, whether any session met another's state or any read met a
// half-written menu, and the loaders' descriptors and resident memory and
// the stack files over time.
//   bench_sessions [sessions] [seconds]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/system/sessions_soak.h"

int main(int argc, char** argv) {
    int sessions = argc > 1 ? std::atoi(argv[1]) : 50;
    int seconds = argc > 2 ? std::atoi(argv[2]) : 180;
    if (!std::getenv("TAVO_BUILD")) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        setenv("TAVO_BUILD", (dir + "/..").c_str(), 1);
    }
    static SessionsSoakReport r;
    run_sessions_soak(sessions, seconds, &r);
    std::printf("%d sessions on one machine folder for %.0f s: %d showed their menu, %d ended cleanly\n",
                r.sessions, r.seconds, r.started, r.ended);
    std::printf("  command round trips  %8ld   median %7.1f ms   99th %7.1f ms\n", r.round_trips,
                r.trip_ms_median, r.trip_ms_p99);
    std::printf("  submenu opens        %8ld   median %7.1f ms   99th %7.1f ms\n", r.submenu_opens,
                r.open_ms_median, r.open_ms_p99);
    std::printf("  shared submenu replaced by COPY %ld times; read %ld times, %ld reads not one whole version\n",
                r.replacements, r.file_reads, r.half_written);
    std::printf("  rounds that came back on another session's menu or item: %ld; rounds lost: %ld\n",
                r.foreign_state, r.lost);
    std::printf("  %7s %6s %14s %20s %9s %12s\n", "at (s)", "alive", "descriptors", "loader VmRSS (KiB)",
                "sessions", "stack whole");
    for (int i = 0; i < r.sample_count; ++i) {
        const SessionsSample& s = r.samples[i];
        std::printf("  %7.1f %6d %6d .. %-5d %9ld .. %-8ld %9d %12d\n", s.at_seconds, s.alive,
                    s.descriptors_min, s.descriptors_max, s.resident_min_kib, s.resident_max_kib,
                    s.session_folders, s.stack_files_whole);
    }
    std::printf("  session folders left after the end: %d\n", r.folders_left);
    if (r.failure[0]) std::printf("stopped: %s\n", r.failure);
    bool good = !r.failure[0] && r.foreign_state == 0 && r.half_written == 0 && r.lost == 0 &&
                r.started == r.sessions;
    return good ? 0 : 1;
}
