// The soak of sessions side by side: many loaders on one machine folder at
// once, each in its own real pseudo-terminal and driven by its own thread,
// doing command round trips and submenu opens while some of them replace
// the shared submenu with COPY. Each session keeps a highlight of its own;
// coming back anywhere else means it saw another session's state. A reader
// meanwhile checks that the shared submenu is always one whole version, and
// a sampler reads every loader's descriptors and resident memory and every
// session's stack file. The benchmark bench_sessions prints the figures; a
// short run of it is a test.
#pragma once

constexpr int SESSIONS_SOAK_SAMPLES = 12;

struct SessionsSample {
    double at_seconds;
    int alive;  // loaders still running
    int descriptors_min, descriptors_max;
    long resident_min_kib, resident_max_kib;
    int session_folders;    // under .session
    int stack_files_whole;  // of those, stack files of whole 200-byte records
};

struct SessionsSoakReport {
    int sessions;
    int started;  // sessions that showed their first menu
    int ended;    // sessions that ended cleanly at the end
    double seconds;
    long round_trips, submenu_opens, replacements;
    long foreign_state;  // a session came back on a menu or item not its own
    long lost;           // a round whose menu did not come back in time
    long file_reads, half_written;  // the reader's reads of the shared submenu
    double trip_ms_median, trip_ms_p99, open_ms_median, open_ms_p99;
    SessionsSample samples[SESSIONS_SOAK_SAMPLES];
    int sample_count;
    int folders_left;  // session folders after every loader ended
    char failure[256];  // the first thing that went wrong, or empty
};

void run_sessions_soak(int sessions, int seconds, SessionsSoakReport* report);
