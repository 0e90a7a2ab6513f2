// The soak of the whole system: the real loader in a real pseudo-terminal,
// many round trips menu -> command -> menu and submenu opens with Esc,
// sampling what the loader holds (open descriptors, resident memory) and
// the stack file's size as it goes. The short soak of the tests and the
// long one of the benchmark share it.
#pragma once

constexpr int SOAK_MAX_SAMPLES = 64;

struct SoakSample {
    int done;           // round trips or opens done when sampled
    int descriptors;    // open descriptors of the loader
    long resident_kib;  // VmRSS of the loader
    long stack_bytes;   // size of the stack file
};

struct SoakPhase {
    SoakSample samples[SOAK_MAX_SAMPLES];
    int sample_count;
    int completed;  // rounds that came back as expected
    double seconds;
};

struct SoakReport {
    bool started;
    char failure[256];  // empty when every round came back
    SoakPhase round_trips;
    SoakPhase submenus;
};

// Runs `round_trips` commands and then `submenu_opens` opens of a submenu
// with Esc back, sampling `samples_per_phase` times per phase (at least
// start and end). Stops at the first round that does not come back.
void run_soak(int round_trips, int submenu_opens, int samples_per_phase, SoakReport* report);
