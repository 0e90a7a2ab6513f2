// The machine's printer: PRN goes to a host file the machine settings name
// (appended to), or to a host command that receives each print job on its
// standard input (one command per open). The text mode of the PC device is
// kept: a carriage return goes before every line feed that lacks one. The
// status says ready only when the sink can be written. A command that takes
// nothing of its job for a while is a printer that is not ready: the job
// fails at once from then on, and the command is ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console.h"
#include "platform/dos/machine_state.h"

namespace {

constexpr int STATUS_READY = 0x90;      // selected, not busy
constexpr int STATUS_NOT_READY = 0x28;  // I/O error, out of paper
// How long a print command may take nothing of its job, and how long it is
// waited for once it has everything; one that never ends is left to run.
constexpr int JOB_WAIT_MS = 3000;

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
        // A group of its own, so that a stalled job ends with all it started.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", g_machine.printer + 1, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    setpgid(pid, pid);
    g_machine.jobs[free_job] = PrintJob{pid, 1, false, false, 0};
    *fd = p[1];
    *job = free_job;
    return DOS_OK;
}

// Writes all of it; SIGPIPE from a print command that has ended is held
// back and dropped, so that the write fails instead of the program. A
// command that takes nothing for JOB_WAIT_MS stalls its job. The pipe is
// non-blocking only while we write, since a program started with it as
// its output shares the setting.
bool write_all(int fd, const uint8_t* bytes, size_t n, PrintJob* job) {
    if (job && job->stalled) return false;
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    int flags = job ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool ok = true;
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN && flags >= 0) {
            pollfd p{fd, POLLOUT, 0};
            int r = poll(&p, 1, JOB_WAIT_MS);
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) {
                job->stalled = true;
                ok = false;
                break;
            }
            continue;
        }
        if (w <= 0) {
            ok = false;
            break;
        }
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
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
    PrintJob* job = s.job >= 0 && s.job < PRINT_JOBS ? &g_machine.jobs[s.job] : nullptr;
    uint8_t out[1024];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        if (used + 2 > sizeof out) {
            if (!write_all(handle, out, used, job)) return dos_critical(DOS_WRITE_FAULT);
            used = 0;
        }
        if (bytes[i] == '\n' && s.last_byte != '\r') out[used++] = '\r';
        out[used++] = bytes[i];
        s.last_byte = bytes[i];
    }
    if (used > 0 && !write_all(handle, out, used, job)) return dos_critical(DOS_WRITE_FAULT);
    *done = count;
    return DOS_OK;
}

namespace {

// Polls the command for its end for up to `ms`; true when it has ended.
bool job_ended(PrintJob* j, int ms) {
    for (int waited = 0;; waited += 10) {
        if (j->ended) return true;
        int status = 0;
        pid_t w = waitpid(j->pid, &status, WNOHANG);
        if (w == j->pid) {
            j->ended = true;
            j->status = status;
            return true;
        }
        if (w < 0 && errno != EINTR) return false;
        if (waited >= ms) return false;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool bytes_unread(int handle) {
    int unread = 0;
    return ioctl(handle, FIONREAD, &unread) == 0 && unread > 0;
}

}  // namespace

void printer_wait_taken(int handle, int job) {
    if (job < 0 || job >= PRINT_JOBS) return;
    PrintJob& j = g_machine.jobs[job];
    if (j.pid == 0 || j.references > 1 || j.stalled) return;
    for (int waited = 0; bytes_unread(handle); waited += 10) {
        if (job_ended(&j, 0)) return;
        if (waited >= JOB_WAIT_MS) {
            j.stalled = true;
            return;
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// The job ends with its last handle: the command gets end of file and is
// waited for (a while), and a command that failed, or never took its job,
// makes the close fail.
int printer_close_job(int job) {
    if (job < 0 || job >= PRINT_JOBS) return DOS_OK;
    PrintJob& j = g_machine.jobs[job];
    if (j.pid == 0 || --j.references > 0) return DOS_OK;
    PrintJob ending = j;
    j = PrintJob{};
    if (ending.stalled) {
        if (!ending.ended) {
            if (kill(-ending.pid, SIGKILL) != 0) kill(ending.pid, SIGKILL);
            while (waitpid(ending.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return dos_critical(DOS_WRITE_FAULT);
    }
    if (!job_ended(&ending, JOB_WAIT_MS)) return DOS_OK;
    bool ok = WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0;
    return ok ? DOS_OK : dos_critical(DOS_WRITE_FAULT);
}
