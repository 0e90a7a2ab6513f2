// The machine's test doubles beside the fake console: the fake exec log
// that stands in for program start, the file fault seam, the fake clock,
// the end of a program at a rename, and the audit trail's capture. Each
// plugs into the machine layer's seams (seam.h) when a test first uses it;
// a shipped program links none of this.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos/audit.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/seam.h"
#include "platform/fakes/fake.h"
#include "platform/fakes/fakes.h"

namespace {

constexpr int FAKE_EXEC_LOG = 64;
constexpr int TAIL_BYTES = 128;
constexpr int AUDIT_LOG_ENTRIES = 16;

struct FaultSeam {
    int error;
    int count;
    int short_count;
};

struct FakeMachine {
    FaultSeam faults[FAULT_MODE + 1];
    int64_t clock_ms;
    int exec_error;
    int exec_exit_code;
    int exec_count;
    FakeExec exec_log[FAKE_EXEC_LOG];
    void (*exec_hook)(const char* dos_path, const uint8_t* tail);  // kept over a machine start
    int end_at_rename;  // renames to go before the program ends; 0 none
    int audit_captured;
    char audit_log[AUDIT_LOG_ENTRIES][AUDIT_MESSAGE_SIZE];
};

FakeMachine g_fake_machine;

int fake_run_program(const char* path, const uint8_t* tail, int* exit_code) {
    FakeMachine& m = g_fake_machine;
    if (m.exec_hook) m.exec_hook(path, tail);
    if (m.exec_count < FAKE_EXEC_LOG) {
        FakeExec& f = m.exec_log[m.exec_count];
        memset(&f, 0, sizeof f);
        snprintf(f.path, sizeof f.path, "%s", path);
        int n = 1 + tail[0];
        if (n > TAIL_BYTES) n = TAIL_BYTES;
        if (n < TAIL_BYTES && tail[n] == 13) ++n;
        memcpy(f.tail, tail, static_cast<size_t>(n));
    }
    ++m.exec_count;
    *exit_code = m.exec_exit_code;
    return m.exec_error;
}

bool fake_file_fault(int kind, int* error, int* short_count) {
    FaultSeam& f = g_fake_machine.faults[kind];
    if (f.count <= 0) return false;
    --f.count;
    *error = f.error;
    *short_count = f.short_count;
    return true;
}

int64_t fake_clock_ms() {
    return g_fake_machine.clock_ms;
}

// The exit status of a killed program, as the shell reports SIGKILL.
constexpr int KILLED = 137;

void fake_before_rename() {
    if (g_fake_machine.end_at_rename > 0 && --g_fake_machine.end_at_rename == 0) _exit(KILLED);
}

void fake_audit_message(const char* message) {
    FakeMachine& m = g_fake_machine;
    snprintf(m.audit_log[m.audit_captured % AUDIT_LOG_ENTRIES], AUDIT_MESSAGE_SIZE, "%s", message);
    ++m.audit_captured;
}

// A fresh machine state forgets the faults, the exec log, a pending end at
// a rename and the audit capture, as it did when they were part of it; the
// clock and the hook stay.
void fake_machine_reset() {
    FakeMachine& m = g_fake_machine;
    memset(m.faults, 0, sizeof m.faults);
    m.exec_error = 0;
    m.exec_exit_code = 0;
    m.exec_count = 0;
    memset(m.exec_log, 0, sizeof m.exec_log);
    m.end_at_rename = 0;
    m.audit_captured = 0;
    g_seams.audit_message = nullptr;
}

void plug_in() {
    g_seams.file_fault = fake_file_fault;
    g_seams.machine_reset = fake_machine_reset;
}

}  // namespace

void fake_exec_plug_in() {
    plug_in();
    g_seams.run_program = fake_run_program;
}

// ------------------------------------------------------------ dos.h

void dos_inject_fault(int kind, int error, int count, int short_count) {
    if (kind < 0 || kind > FAULT_MODE) return;
    plug_in();
    FaultSeam& f = g_fake_machine.faults[kind];
    if (error == DOS_OK && short_count < 0) {
        f = FaultSeam{};
        return;
    }
    f.error = error;
    f.count = count;
    f.short_count = short_count;
}

void dos_end_at_rename(int nth) {
    plug_in();
    g_fake_machine.end_at_rename = nth > 0 ? nth : 0;
    g_seams.before_rename = nth > 0 ? fake_before_rename : nullptr;
}

int machine_start_for_test(const char* folder) {
    return machine_start_in(folder);
}

void machine_clock_fake(int64_t epoch_ms) {
    g_fake_machine.clock_ms = epoch_ms >= 0 ? epoch_ms : 0;
    g_seams.clock_ms = epoch_ms >= 0 ? fake_clock_ms : nullptr;
}

void machine_clock_advance(int64_t ms) {
    if (g_seams.clock_ms) g_fake_machine.clock_ms += ms;
}

// ------------------------------------------------------------ audit.h

void audit_capture(bool on) {
    plug_in();
    g_fake_machine.audit_captured = 0;
    g_seams.audit_message = on ? fake_audit_message : nullptr;
}

int audit_captured_count() {
    return g_fake_machine.audit_captured;
}

const char* audit_captured(int index) {
    const FakeMachine& m = g_fake_machine;
    int kept = m.audit_captured < AUDIT_LOG_ENTRIES ? m.audit_captured : AUDIT_LOG_ENTRIES;
    if (index < 0 || index >= kept) return nullptr;
    int first = m.audit_captured - kept;
    return m.audit_log[(first + index) % AUDIT_LOG_ENTRIES];
}

// ------------------------------------------------------------ fake.h

void fake_exec_result(int error, int exit_code) {
    plug_in();
    g_fake_machine.exec_error = error;
    g_fake_machine.exec_exit_code = exit_code;
}

int fake_exec_count() {
    return g_fake_machine.exec_count;
}

const FakeExec* fake_exec_entry(int index) {
    if (index < 0 || index >= g_fake_machine.exec_count || index >= FAKE_EXEC_LOG) return nullptr;
    return &g_fake_machine.exec_log[index];
}

void fake_exec_hook(void (*hook)(const char* dos_path, const uint8_t* tail)) {
    g_fake_machine.exec_hook = hook;
}

void fake_exec_clear() {
    g_fake_machine.exec_count = 0;
    g_fake_machine.exec_error = DOS_OK;
    g_fake_machine.exec_exit_code = 0;
}
