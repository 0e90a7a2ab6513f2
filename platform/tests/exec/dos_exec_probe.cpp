// A program of the machine that the load-and-execute tests start: it
// reports what it was given (tail, arguments, environment, handles, the
// session's directory) into the host file PROBE_OUT names, then does what
// PROBE_CHDIR, PROBE_SIGNAL and PROBE_EXIT ask.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"

int main(int argc, char** argv) {
    // Handles first: anything opened later could take a closed one's number.
    char handles[256] = "";
    if (const char* fds = getenv("PROBE_FDS")) {
        for (const char* p = fds; *p;) {
            int fd = atoi(p);
            size_t used = strlen(handles);
            snprintf(handles + used, sizeof handles - used, "fd%d=%s\n", fd,
                     fcntl(fd, F_GETFD) >= 0 ? "open" : "closed");
            p = strchr(p, ',');
            if (!p) break;
            ++p;
        }
    }
    if (machine_start(argc, argv) != DOS_OK) return 90;
    const char* out = getenv("PROBE_OUT");
    FILE* f = out ? fopen(out, "w") : nullptr;
    if (!f) return 91;
    const uint8_t* t = machine_command_tail();
    int n = 1 + t[0];
    if (n < 128 && t[n] == 13) ++n;
    fprintf(f, "tail=");
    for (int i = 0; i < n; ++i) fprintf(f, "%02X", t[i]);
    fprintf(f, "\nargs=%d\n", machine_arg_count());
    for (int i = 0; i < machine_arg_count(); ++i) fprintf(f, "arg%d=%s\n", i, machine_arg(i));
    fprintf(f, "host_args=%d\n", argc);
    for (int i = 0; i < argc; ++i) fprintf(f, "host_arg%d=%s\n", i, argv[i]);
    fprintf(f, "env_tail=%s\n", getenv("TAVO_TAIL") ? "yes" : "no");
    fprintf(f, "in_session=%s\n", machine_in_session() ? "yes" : "no");
    fprintf(f, "handed_down=%s\n", machine_state_handed_down() ? "yes" : "no");
    fputs(handles, f);
    if (const char* r = getenv("PROBE_READ")) {
        char buffer[64] = {};
        int done = 0;
        int32_t position = 0;
        dos_seek(atoi(r), 0, DOS_SEEK_SET, &position);
        dos_read(atoi(r), buffer, sizeof buffer - 1, &done);
        fprintf(f, "read=%s\n", buffer);
    }
    char cwd[DOS_MAX_DIR + 1] = "";
    dos_get_cwd(0, cwd);
    fprintf(f, "cwd=%c:\\%s\n", 'A' + dos_get_drive(), cwd);
    fclose(f);
    if (const char* dir = getenv("PROBE_CHDIR")) dos_chdir(dir);
    if (const char* sig = getenv("PROBE_SIGNAL")) raise(atoi(sig));
    if (const char* code = getenv("PROBE_EXIT")) return atoi(code);
    return 0;
}
