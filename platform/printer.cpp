// The machine's printer: PRN goes to a host file the machine settings name
// (appended to), or to a host command that receives each print job on its
// standard input (one command per open). The text mode of the PC device is
// kept: a carriage return goes before every line feed that lacks one. The
// status says ready only when the sink can be written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/machine_state.h"

namespace {

constexpr int STATUS_READY = 0x90;      // selected, not busy
constexpr int STATUS_NOT_READY = 0x28;  // I/O error, out of paper
constexpr int JOB_WAIT_MS = 10000;      // a print command that never ends is left to run

bool is_pipe_sink() {
    return g_machine.printer[0] == '|';
}

// The program word of a print command, found as the shell would find it.
bool command_found(const char* command) {
    while (*command == ' ' || *command == '\t') ++command;
    char word[MACHINE_PATH];
    size_t n = 0;
    while (command[n] && command[n] != ' ' && command[n] != '\t' && n < sizeof word - 1) {
        word[n] = command[n];
        ++n;
    }
    word[n] = '\0';
    if (n == 0) return false;
    if (strchr(word, '/')) return access(word, X_OK) == 0;
    const char* path = getenv("PATH");
    if (!path) path = "/usr/bin:/bin";
    while (*path) {
        const char* end = strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
        char file[MACHINE_PATH];
        format_into(file, sizeof file, "%.*s/%s", static_cast<int>(length), length ? path : ".",
                    word);
        struct stat st;
        if (stat(file, &st) == 0 && S_ISREG(st.st_mode) && access(file, X_OK) == 0) return true;
        path += length;
        if (*path == ':') ++path;
    }
    return false;
}

bool sink_writable() {
    const char* sink = g_machine.printer;
    if (is_pipe_sink()) return command_found(sink + 1);
    if (access(sink, F_OK) == 0) return access(sink, W_OK) == 0;
    char folder[MACHINE_PATH];
    snprintf(folder, sizeof folder, "%s", sink);
    char* slash = strrchr(folder, '/');
    if (!slash) return access(".", W_OK | X_OK) == 0;
    if (slash == folder)
        slash[1] = '\0';
    else
        *slash = '\0';
    return access(folder, W_OK | X_OK) == 0;
}

int start_job(int* fd, int* job) {
    int free_job = -1;
    for (int j = 0; j < PRINT_JOBS && free_job < 0; ++j)
        if (g_machine.jobs[j].pid == 0) free_job = j;
    if (free_job < 0) return DOS_TOO_MANY_OPEN_FILES;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return dos_error_from_errno(errno);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return DOS_INSUFFICIENT_MEMORY;
    }
    if (pid == 0) {
        // The job's own output would land on the machine's screen.
        int null = open("/dev/null", O_RDWR);
        dup2(p[0], 0);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        execl("/bin/sh", "sh", "-c", g_machine.printer + 1, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    g_machine.jobs[free_job] = PrintJob{pid, 1};
    *fd = p[1];
    *job = free_job;
    return DOS_OK;
}

// Writes all of it; SIGPIPE from a print command that has ended is held
// back and dropped, so that the write fails instead of the program.
bool write_all(int fd, const uint8_t* bytes, size_t n) {
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    bool ok = true;
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    if (!ok) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

}  // namespace

int bios_printer_status(int port) {
    console_note_activity();
    if (port != 0 || !g_machine.started) return STATUS_NOT_READY;
    return sink_writable() ? STATUS_READY : STATUS_NOT_READY;
}

int printer_open(int* handle) {
    if (!sink_writable()) return dos_critical(DOS_DRIVE_NOT_READY);
    int fd = -1;
    int job = -1;
    if (is_pipe_sink()) {
        int error = start_job(&fd, &job);
        if (error != DOS_OK) return error;
    } else {
        fd = open(g_machine.printer, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return dos_error_from_errno(errno, true);
    }
    if (fd >= DEVICE_SLOTS) {
        close(fd);
        if (job >= 0) printer_close_job(job);
        return DOS_TOO_MANY_OPEN_FILES;
    }
    g_machine.devices[fd] = DeviceSlot{DEVICE_PRINTER, 0, static_cast<int8_t>(job)};
    *handle = fd;
    return DOS_OK;
}

int printer_write(int handle, const uint8_t* bytes, int count, int* done) {
    *done = 0;
    DeviceSlot& s = g_machine.devices[handle];
    uint8_t out[1024];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        if (used + 2 > sizeof out) {
            if (!write_all(handle, out, used)) return dos_critical(DOS_WRITE_FAULT);
            used = 0;
        }
        if (bytes[i] == '\n' && s.last_byte != '\r') out[used++] = '\r';
        out[used++] = bytes[i];
        s.last_byte = bytes[i];
    }
    if (used > 0 && !write_all(handle, out, used)) return dos_critical(DOS_WRITE_FAULT);
    *done = count;
    return DOS_OK;
}

// The job ends with its last handle: the command gets end of file and is
// waited for (a while), and a command that failed makes the close fail.
int printer_close_job(int job) {
    if (job < 0 || job >= PRINT_JOBS) return DOS_OK;
    PrintJob& j = g_machine.jobs[job];
    if (j.pid == 0 || --j.references > 0) return DOS_OK;
    pid_t pid = j.pid;
    j = PrintJob{};
    int status = 0;
    for (int waited = 0;; waited += 10) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return DOS_OK;
        if (waited >= JOB_WAIT_MS) return DOS_OK;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok ? DOS_OK : dos_critical(DOS_WRITE_FAULT);
}
