// A stand-in for the loader's children in the end-to-end tests, one program
// under several names. As TAVOMENM.EXE or TAVOMENL.EXE it plays the menu or
// logon program through the inherited stack file: it logs what it found and
// carries out the next line of a script (C:\STANDIN.TXT). As TAVOMENT.EXE it
// only logs. As any other name it plays a command interpreter whose /C
// words print the texts and exit with the statuses the tests need (DECODE
// reads keys through the machine's console, as the menu program does).
//
// Script line: [clock=MS] [keys=MS] [grow] [rights=TEXT] [level=N] [die] [exit=N]
//              ACTION PROGRAM [TAIL]
//   clock=MS  claims to be a kit program and writes a clock line for MS ms
//   keys=MS   reads keys for MS ms (while any clock runs) and logs them
//   busy=MS   reads nothing for MS ms first
//   grow      writes one more level record, as a deeper menu would
//   level=N   writes N as the level
//   die       is killed once its records are written
//   exit=N    ends with status N
//   PROGRAM   "-" none, "$" the COMSPEC of the environment, else a DOS path
// Log lines (C:\STANDIN.LOG): one per run, "ROLE key=value ...".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/logon_result.h"
#include "formats/stack.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "tests/e2e/host_tools.h"

namespace {

std::string host_of(const char* dos_path) {
    char host[4096];
    if (dos_resolve(dos_path, host, sizeof host) != DOS_OK) return "";
    return host;
}

void log_line(const std::string& line) {
    std::string path = host_of("C:\\STANDIN.LOG");
    FILE* f = fopen(path.c_str(), "a");
    if (!f) return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void say(const std::string& text) {
    ssize_t r = write(1, text.data(), text.size());
    (void)r;
}

std::string hex(const uint8_t* bytes, int n) {
    return hex_of(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)));
}

void raw_input() {
    termios t;
    if (tcgetattr(0, &t) != 0) return;
    cfmakeraw(&t);
    t.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &t);
}

// Tells the console host, as a kit program does, through its report pipe.
void report(char what) {
    const char* fd = getenv("TAVO_HOST_FD");
    if (!fd) return;
    ssize_t r = write(atoi(fd), &what, 1);
    (void)r;
}

// Is the stack file open in this process under any handle?
bool stack_file_open() {
    for (int fd = 3; fd < 256; ++fd) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (strstr(target, "TAVOMENU.DAT")) return true;
    }
    return false;
}

std::string next_script_line() {
    std::string counter_path = host_of("C:\\STANDIN.RUN");
    int run = atoi(read_host_file(counter_path).c_str());
    FILE* f = fopen(counter_path.c_str(), "w");
    if (f) {
        fprintf(f, "%d", run + 1);
        fclose(f);
    }
    std::string script = read_host_file(host_of("C:\\STANDIN.TXT"));
    size_t pos = 0;
    for (int i = 0; i < run && pos != std::string::npos; ++i) {
        pos = script.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos || pos >= script.size()) return "2 -";  // out of script: end
    size_t end = script.find('\n', pos);
    return script.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// Runs the clock and reads keys for the given times, as a menu waits.
std::string wait_with_clock(int clock_ms, int keys_ms) {
    std::string keys;
    int64_t start = now_ms();
    int64_t end = start + (clock_ms > keys_ms ? clock_ms : keys_ms);
    while (now_ms() < end) {
        if (clock_ms > 0 && now_ms() - start < clock_ms) {
            char line[48];
            snprintf(line, sizeof line, "\x1b[1;70H%08lld",
                     static_cast<long long>(now_ms() - start));
            say(line);
        }
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            uint8_t b[64];
            ssize_t n = read(0, b, sizeof b);
            if (n > 0 && now_ms() - start < keys_ms) keys += hex(b, static_cast<int>(n));
        }
    }
    return keys;
}

int play_program(const char* role) {
    const uint8_t* tail = machine_command_tail();
    std::string log = std::string(role) + " tail=" + hex(tail, 1 + tail[0]);
    const char* letter = machine_arg(1);
    int handle = letter && letter[0] ? letter[0] - 'A' : -1;
    char drive[2] = {static_cast<char>('A' + dos_get_drive()), 0};
    log += std::string(" drive=") + drive + " break=" + std::to_string(dos_get_break());
    if (strcmp(role, "T") == 0) {
        log_line(log);
        return 0;
    }
    raw_input();
    uint8_t state[STACK_RECORD_SIZE], command[STACK_RECORD_SIZE], level[STACK_RECORD_SIZE];
    if (handle < 1 || stack_read_record(handle, 0, state) != DOS_OK ||
        stack_read_record(handle, 1, command) != DOS_OK) {
        log_line(log + " stack=unreadable");
        return 0;
    }
    int32_t size = 0;
    dos_seek(handle, 0, DOS_SEEK_END, &size);
    int records = size / STACK_RECORD_SIZE;
    int lvl = static_cast<int16_t>(state[0] | state[1] << 8);
    stack_read_record(handle, 2, level);
    char rights[STACK_USER_RIGHTS_SIZE + 1] = {};
    memcpy(rights, state + STATE_USER_RIGHTS, STACK_USER_RIGHTS_SIZE);
    log += " records=" + std::to_string(records) + " level=" + std::to_string(lvl) +
           " action=" + std::to_string(state[STATE_ACTION]) +
           " outcome=" + std::to_string(state[STATE_OUTCOME] | state[STATE_OUTCOME + 1] << 8) +
           " rights=" + hex(reinterpret_cast<uint8_t*>(rights), STACK_USER_RIGHTS_SIZE) +
           " menu=" + std::string(reinterpret_cast<char*>(level + LEVEL_MENU_PATH)) +
           " item=" + std::to_string(level[0]) +
           " cmdtail=" + hex(command + COMMAND_TAIL, 1 + command[COMMAND_TAIL]);

    std::string line = next_script_line();
    say("\x1b[4;1HSTANDIN " + std::string(role) + " " + line + "\r\n");
    int clock_ms = 0, keys_ms = 0, exit_status = 0;
    bool grow = false, die = false;
    std::string words[3];
    int word = 0;
    size_t pos = 0;
    while (pos < line.size() && word < 2) {
        size_t end = line.find(' ', pos);
        std::string w = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? line.size() : end + 1;
        if (w.empty()) continue;
        if (w.rfind("clock=", 0) == 0) {
            clock_ms = atoi(w.c_str() + 6);
        } else if (w.rfind("keys=", 0) == 0) {
            keys_ms = atoi(w.c_str() + 5);
        } else if (w.rfind("busy=", 0) == 0) {
            usleep(static_cast<useconds_t>(atoi(w.c_str() + 5)) * 1000);
        } else if (w == "grow") {
            grow = true;
        } else if (w == "die") {
            die = true;
        } else if (w.rfind("exit=", 0) == 0) {
            exit_status = atoi(w.c_str() + 5);
        } else if (w.rfind("level=", 0) == 0) {
            int n = atoi(w.c_str() + 6);
            state[0] = static_cast<uint8_t>(n & 0xFF);
            state[1] = static_cast<uint8_t>((n >> 8) & 0xFF);
        } else if (w.rfind("rights=", 0) == 0) {
            std::string r = w.substr(7);
            r.resize(STACK_USER_RIGHTS_SIZE, ' ');
            memcpy(state + STATE_USER_RIGHTS, r.data(), STACK_USER_RIGHTS_SIZE);
        } else {
            words[word++] = w;
        }
    }
    words[2] = pos < line.size() ? line.substr(pos) : "";
    if (clock_ms > 0) report('K');
    std::string keys = wait_with_clock(clock_ms, keys_ms);
    if (keys_ms > 0) log += " keys=" + keys;
    if (clock_ms > 0) report('k');

    memset(command, 0, sizeof command);
    std::string program = words[1];
    if (program == "$") {
        const char* comspec = getenv("COMSPEC");
        program = comspec ? comspec : "";
    } else if (program == "-") {
        program = "";
    }
    memcpy(command, program.data(), program.size() < 79 ? program.size() : 79);
    const std::string& text = words[2];
    if (!text.empty()) {
        command[COMMAND_TAIL] = static_cast<uint8_t>(text.size());
        memcpy(command + COMMAND_TAIL + 1, text.data(), text.size());
        command[COMMAND_TAIL + 1 + text.size()] = 13;
    }
    state[STATE_ACTION] = static_cast<uint8_t>(atoi(words[0].c_str()));
    state[STATE_OUTCOME] = state[STATE_OUTCOME + 1] = 0;
    stack_write_record(handle, 1, command);
    stack_write_record(handle, 0, state);
    if (grow) stack_write_record(handle, records, level);
    // As the logon program, the result goes to the loader as well.
    int channel = logon_channel_from_environment();
    if (strcmp(role, "L") == 0 && channel >= 0) {
        LogonResult result{state[STATE_ACTION], {}};
        memcpy(result.rights, state + STATE_USER_RIGHTS, STACK_USER_RIGHTS_SIZE);
        logon_channel_send(channel, result);
    }
    log_line(log);
    if (die) raise(SIGKILL);
    return exit_status;
}

// Writes the stack file by its name, as any command of the user can.
void overwrite_stack_file(const std::string& how) {
    std::string path = host_of("C:\\MENU\\TAVOMENU.DAT");
    if (how == "DELETE") {
        unlink(path.c_str());
        return;
    }
    if (how == "CLOBBER") {  // ECHO garbage > \MENU\TAVOMENU.DAT
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fputs("garbage\r\n", f);
            fclose(f);
        }
        return;
    }
    // FORGE: thirty rights in record 0.
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return;
    uint8_t state[STACK_RECORD_SIZE];
    if (pread(fd, state, sizeof state, 0) == static_cast<ssize_t>(sizeof state)) {
        memcpy(state + STATE_USER_RIGHTS, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30);
        ssize_t r = pwrite(fd, state, sizeof state, 0);
        (void)r;
    }
    close(fd);
}

int play_interpreter() {
    const uint8_t* tail = machine_command_tail();
    std::string text(reinterpret_cast<const char*>(tail + 1), tail[0]);
    size_t cr = text.find('\r');
    if (cr != std::string::npos) text.resize(cr);
    log_line("C tail=" + text + " stack=" + (stack_file_open() ? "open" : "closed") +
             " drive=" + static_cast<char>('A' + dos_get_drive()) +
             " break=" + std::to_string(dos_get_break()));
    size_t c = text.find("/C");
    if (c == std::string::npos) {
        // The DOS prompt: until the user types EXIT.
        raw_input();
        say("\r\nSHELL PROMPT>");
        std::string typed;
        int64_t end = now_ms() + 20000;
        while (now_ms() < end) {
            pollfd p{0, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char b;
            if (read(0, &b, 1) != 1) break;
            if (b == '\r') {
                if (typed == "EXIT") return 0;
                if (typed == "BAD") say("\r\nBad command or file name");
                typed.clear();
                say("\r\nSHELL PROMPT>");
            } else {
                typed += b;
                say(std::string(1, b));
            }
        }
        return 0;
    }
    std::string rest = text.substr(c + 2);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::string verb = rest.substr(0, rest.find(' '));
    std::string arg = rest.size() > verb.size() ? rest.substr(verb.size() + 1) : "";
    // The statuses of the real interpreter's own refusals.
    if (verb == "BAD") {
        say("Bad command or file name\r\n");
        return 254;
    }
    if (verb == "FAKEBAD") {
        say("Bad command or file name\r\n");
        return 0;
    }
    if (verb == "NOMEM") {
        say("Program too big to fit in memory\r\n");
        return 253;
    }
    if (verb == "NOMEM2") {
        say("\r\nProgram too big to fit in memory\r\n");
        return 253;
    }
    if (verb == "PROC") {
        say("Processing...\r\n");
        return 0;
    }
    if (verb == "ECHO") {
        say(arg + "\r\n");
        return 0;
    }
    if (verb == "PRINT") {  // a long command that keeps printing
        int64_t end = now_ms() + atoi(arg.c_str());
        int n = 0;
        while (now_ms() < end) {
            say("line " + std::to_string(n++) + "\r\n");
            usleep(100000);
        }
        return 0;
    }
    if (verb == "ASKQUIET") {  // asks the terminal something and reads neither answer nor keys
        say("\x1b[6nquiet\r\n");
        usleep(static_cast<useconds_t>(atoi(arg.c_str())) * 1000);
        return 0;
    }
    if (verb == "SILENT") {  // a long command that shows nothing after its first line
        say("quiet\r\n");
        usleep(static_cast<useconds_t>(atoi(arg.c_str())) * 1000);
        return 0;
    }
    if (verb == "KEY" || verb == "MOUSE" || verb == "KEYPAD") {  // one key or click as it arrives
        raw_input();
        if (verb == "MOUSE") say("\x1b[?1000h\x1b[?1006h");
        if (verb == "KEYPAD") say("\x1b=");  // the keypad's application mode
        say("READY\r\n");
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 10000) > 0) {
            usleep(50000);  // the rest of a sequence
            uint8_t b[64];
            ssize_t n = read(0, b, sizeof b);
            if (n > 0) {
                log_line("K bytes=" + hex(b, static_cast<int>(n)));
                say("GOT " + hex(b, static_cast<int>(n)) + "\r\n");
            }
        }
        return 0;
    }
    if (verb == "DECODE") {  // PC key codes through the machine's own decoder, as a menu reads them
        if (console_open() != 0) return 1;
        const char ready[] = "READY";
        for (int i = 0; ready[i]; ++i) video_memory()[i * 2] = static_cast<uint8_t>(ready[i]);
        std::string codes;
        int keys = 0;
        int64_t end = now_ms() + atoi(arg.c_str());
        while (now_ms() < end) {
            int key = console_read_key(true);
            if (key == 0) continue;
            codes += (codes.empty() ? "" : ",") + std::to_string(key);
            // How many came so far, after READY: the test sees each arrive.
            keys = keys < 9 ? keys + 1 : 9;
            video_memory()[12] = static_cast<uint8_t>('0' + keys);
        }
        console_close();
        log_line("D keys=" + codes);
        say("\r\nDONE\r\n");
        return 0;
    }
    if (verb == "TAKEONE") {  // takes one key through the machine's console, as a menu does
        if (console_open() != 0) return 1;
        const char ready[] = "READY";
        for (int i = 0; ready[i]; ++i) video_memory()[i * 2] = static_cast<uint8_t>(ready[i]);
        int key = 0;
        for (int64_t end = now_ms() + 5000; key == 0 && now_ms() < end;)
            key = console_read_key(true);
        console_close();
        log_line("O key=" + std::to_string(key));
        return 0;
    }
    if (verb == "QUERY") {  // asks for the cursor position and the device
        raw_input();
        say("\x1b[5;7H\x1b[6n\x1b[c");
        std::string answers;
        int64_t end = now_ms() + 500;
        while (now_ms() < end) {
            pollfd p{0, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t b[64];
            ssize_t n = read(0, b, sizeof b);
            if (n > 0) answers += hex(b, static_cast<int>(n));
        }
        log_line("Q answers=" + answers);
        return 0;
    }
    if (verb == "MODES") {  // leaves the terminal in a state a command should not
        say("\x1b[?1000h\x1b[?1006h\x1b[?25l\x1b[31;44mMODES\r\n");
        return 0;
    }
    if (verb == "BLANKON") {  // the configuration changed by a command
        std::string path = host_of("C:\\MENU\\TAVOCNFG.DAT");
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite("N00YY01NN0000N00NNNNNNN\0\0\0\0\0\0\0\0\0", 1, 32, f);
            fclose(f);
        }
        return 0;
    }
    if (verb == "FORGE" || verb == "CLOBBER" || verb == "DELETE") {
        overwrite_stack_file(verb);
        return 0;
    }
    if (verb == "DRIVE") {
        dos_set_drive(0);
        return 0;
    }
    if (verb == "BREAK") {
        dos_set_break(1);
        return 0;
    }
    if (verb == "SIGIGN") {  // the signals it was started with ignored
        FILE* f = fopen("/proc/self/status", "r");
        char line[256];
        while (f && fgets(line, sizeof line, f))
            if (strncmp(line, "SigIgn:", 7) == 0)
                log_line("S ignored=" + std::string(line + 8, 16));
        if (f) fclose(f);
        return 0;
    }
    if (verb == "STRAYS") {  // leaves two behind: one deaf to hang-up and termination, one gone
        // Deaf before they are born: the hang-up of this one's end comes at once.
        signal(SIGHUP, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        for (int away = 0; away < 2; ++away) {
            pid_t p = fork();
            if (p == 0) {
                // A daemon: a session of its own, and its parent gone.
                if (away && (setsid() < 0 || fork() != 0)) _exit(0);
                for (int i = 0; i < 600; ++i) usleep(100000);
                _exit(0);
            }
            if (away && p > 0) waitpid(p, nullptr, 0);
        }
        return 0;
    }
    say("Bad command or file name\r\n");
    return 254;
}

// The benchmark's commands, outside any machine: a flood of text timed from
// the writer's side, or the arrival times of keys.
int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void write_result(const std::string& text) {
    const char* path = getenv("STANDIN_RESULT");
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fputs(text.c_str(), f);
    fclose(f);
}

// All of `bytes` to the screen; false once the terminal takes no more.
bool write_out(const char* bytes, size_t left) {
    while (left > 0) {
        ssize_t n = write(1, bytes, left);
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes in blocks of a hundred lines, as a program's buffered output does.
int flood(long total) {
    static char block[100 * 80];
    for (int l = 0; l < 100; ++l) {
        char* line = block + l * 80;
        memset(line, 'x', 78);
        line[0] = static_cast<char>('A' + l % 26);
        line[78] = '\r';
        line[79] = '\n';
    }
    int64_t start = now_us();
    for (long done = 0; done < total; done += static_cast<long>(sizeof block))
        if (!write_out(block, sizeof block)) return 1;
    write_result(std::to_string(now_us() - start));
    return 0;
}

// A full-screen program redrawing: `frames` screens, each row placed and
// drawn in colours of the 256 and 24-bit forms with line characters, as a
// process viewer's refresh writes them. The time it took, in microseconds.
int redraw(long frames) {
    static char frame[25 * 200];
    size_t used = 0;
    for (int r = 0; r < 25; ++r) {
        used += static_cast<size_t>(snprintf(frame + used, sizeof frame - used,
                                             "\x1b[%d;1H\x1b[38;5;%dm\x1b[48;2;0;0;%dm%02d ", r + 1,
                                             16 + r * 9, r * 10, r));
        for (int c = 0; c < 20; ++c) {
            static const char CELL[] =
                "\xe2\x94\x82"
                "ab";  // a line and two letters
            memcpy(frame + used, CELL, sizeof CELL - 1);
            used += sizeof CELL - 1;
        }
        used += static_cast<size_t>(snprintf(frame + used, sizeof frame - used, "\x1b[0m\x1b[K"));
    }
    int64_t start = now_us();
    for (long f = 0; f < frames; ++f)
        if (!write_out(frame, used)) return 1;
    write_result(std::to_string(now_us() - start));
    return 0;
}

// A file's text to the screen and the time it took (microseconds), then
// "TEXTDONE"; the program stays until a key comes or STANDIN_HOLD
// milliseconds pass (30 s unless set), so that the memory the output left
// can be read while it runs.
int text_then_wait(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 1;
    static char block[65536];
    size_t n;
    int64_t start = now_us();
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        if (!write_out(block, n)) break;
    fclose(f);
    write_result(std::to_string(now_us() - start));
    raw_input();
    say("TEXTDONE\r\n");
    const char* hold = getenv("STANDIN_HOLD");
    pollfd p{0, POLLIN, 0};
    poll(&p, 1, hold ? atoi(hold) : 30000);
    return 0;
}

// Each key answered at once with its echo, a token of its own at the start
// of the line (every character differs from the last token's, so that a
// terminal drawn by changed cells shows all of it in one run); the moment
// each key arrived, in microseconds.
int key_times(int count) {
    raw_input();
    say("READY\r\n");
    std::string times;
    for (int i = 0; i < count; ++i) {
        char b;
        if (read(0, &b, 1) != 1) break;
        times += std::to_string(now_us()) + "\n";
        say(echo_token(i));
    }
    write_result(times);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    const char* base = strrchr(self, '/');
    base = base ? base + 1 : self;
    bool child_of_loader = strncasecmp(base, "TAVOMEN", 7) == 0;
    if (!child_of_loader && getenv("STANDIN_FLOOD")) return flood(atol(getenv("STANDIN_FLOOD")));
    if (!child_of_loader && getenv("STANDIN_TEXT")) return text_then_wait(getenv("STANDIN_TEXT"));
    if (!child_of_loader && getenv("STANDIN_KEYS")) return key_times(atoi(getenv("STANDIN_KEYS")));
    if (!child_of_loader && getenv("STANDIN_REDRAW")) return redraw(atol(getenv("STANDIN_REDRAW")));
    if (machine_start(argc, argv) != DOS_OK) return 2;
    if (strcasecmp(base, "TAVOMENM.EXE") == 0) return play_program("M");
    if (strcasecmp(base, "TAVOMENL.EXE") == 0) return play_program("L");
    if (strcasecmp(base, "TAVOMENT.EXE") == 0) return play_program("T");
    return play_interpreter();
}
