// Two programs saving the same file at once (two sessions of one machine,
// each with its editor or installer: menus, help files, the configuration) while a third reads it:
// every read finds one whole version, the one or the other, never a mix, and the writers leave no
// temporary file behind.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "formats/config.h"
#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "formats/tests/machine_fixture.h"

namespace {

constexpr int SAVES = 150;

Menu menu_of(const char* heading, int items) {
    Menu m{};
    m.header = blank_menu_header();
    std::snprintf(m.header.heading[0], HEADING_SIZE, "%s", heading);
    for (int i = 0; i < items; ++i) {
        m.items[i] = blank_menu_item();
        m.items[i].item_type = ITEM_COMMAND;
        std::snprintf(m.items[i].description, ITEM_TEXT_SIZE, "%s item %d", heading, i + 1);
    }
    m.header.item_count = static_cast<int8_t>(items);
    return m;
}

// What a reader found: 0 the first version, 1 the second, -1 nothing yet,
// -2 anything else.
using Reader = std::function<int()>;
using Writer = std::function<bool(int version)>;

struct SaveCase {
    const char* name;
    Writer write;
    Reader read;
};

class ConcurrentSave : public MachineTest {
  protected:
    // Two writers in processes of their own, each saving its version again
    // and again; the reader checks every read meanwhile. The writers go on
    // past SAVES until the reader has found a version (closing `stop`), so
    // that reads and saves overlap however busy the machine is; a minute at
    // most.
    void run(const SaveCase& c) {
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        pid_t writers[2];
        for (int version = 0; version < 2; ++version) {
            writers[version] = fork();
            if (writers[version] == 0) {
                close(stop[1]);
                auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                auto stopped = [&]() {
                    pollfd p{stop[0], POLLIN, 0};
                    return poll(&p, 1, 0) > 0 || std::chrono::steady_clock::now() > deadline;
                };
                bool ok = true;
                for (int i = 0; ok && (i < SAVES || !stopped()); ++i) ok = c.write(version);
                _exit(ok ? 0 : 1);
            }
        }
        close(stop[0]);
        int seen[2] = {0, 0}, mixed = 0;
        for (;;) {
            int found = c.read();
            if (found >= 0) ++seen[found];
            if (found == -2) ++mixed;
            if (stop[1] >= 0 && seen[0] + seen[1] > 0) {
                close(stop[1]);
                stop[1] = -1;
            }
            for (pid_t& writer : writers) {
                int status = 0;
                if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
                    writer = -1;
                }
            }
            if (writers[0] < 0 && writers[1] < 0) break;
        }
        if (stop[1] >= 0) close(stop[1]);
        EXPECT_EQ(mixed, 0) << c.name << ": reads of a file neither writer wrote";
        EXPECT_GT(seen[0] + seen[1], 0) << c.name;
        int last = c.read();
        EXPECT_TRUE(last == 0 || last == 1) << c.name;
        EXPECT_EQ(names("MENU").size(), 1u) << c.name << ": a temporary file was left";
    }
};

TEST_F(ConcurrentSave, EveryReadFindsOneWholeVersion) {
    const Menu versions[2] = {menu_of("First", 3), menu_of("Second", 16)};
    ConfigRecord configs[2] = {default_config(), default_config()};
    configs[1].ask_date_time = 'N';
    configs[1].blank_minutes[0] = '9';
    const std::vector<uint8_t> helps[2] = {std::vector<uint8_t>(3000, 'a'),
                                           std::vector<uint8_t>(70000, 'b')};
    const SaveCase cases[] = {
        {"menu file",
         [&](int v) {
             return write_menu_file("\\MENU\\SHARED.MNU", versions[v].header, versions[v].items) ==
                    IO_OK;
         },
         [&]() {
             Menu m;
             // Looked at before the read: the first save may land between a
             // read that found nothing and a look afterwards.
             bool was_there = exists("MENU/SHARED.MNU");
             if (read_menu_file("\\MENU\\SHARED.MNU", &m.header, m.items) != IO_OK)
                 return was_there ? -2 : -1;
             for (int v = 0; v < 2; ++v)
                 if (m.header.item_count == versions[v].header.item_count &&
                     std::strcmp(m.header.heading[0], versions[v].header.heading[0]) == 0 &&
                     std::strcmp(m.items[m.header.item_count - 1].description,
                                 versions[v].items[m.header.item_count - 1].description) == 0)
                     return v;
             return -2;
         }},
        {"configuration",
         [&](int v) { return write_config("\\MENU\\TAVOCNFG.DAT", configs[v]) == CONFIG_OK; },
         [&]() {
             std::vector<uint8_t> bytes = slurp("MENU/TAVOCNFG.DAT");
             if (bytes.empty()) return -1;
             for (int v = 0; v < 2; ++v) {
                 uint8_t expected[CONFIG_SIZE];
                 encode_config(configs[v], expected);
                 if (bytes.size() == CONFIG_SIZE &&
                     std::memcmp(bytes.data(), expected, CONFIG_SIZE) == 0)
                     return v;
             }
             return -2;
         }},
        {"help file",
         [&](int v) {
             return write_help_file("\\MENU\\SHARED.HLP", helps[v].data(), helps[v].size()) ==
                    IO_OK;
         },
         [&]() {
             std::vector<uint8_t> bytes = slurp("MENU/SHARED.HLP");
             if (bytes.empty()) return -1;
             for (int v = 0; v < 2; ++v)
                 if (bytes == helps[v]) return v;
             return -2;
         }},
    };
    for (const SaveCase& c : cases) {
        for (const std::string& name : names("MENU")) std::filesystem::remove(host("MENU/" + name));
        run(c);
    }
}

TEST_F(ConcurrentSave, ASaveWhileAnotherHoldsTheTemporaryNameTakesTheNextOne) {
    Menu m = menu_of("Mine", 2);
    int other = -1;
    ASSERT_EQ(dos_create_temporary("\\MENU\\MAIN.###", &other), DOS_OK);  // a living writer's
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    dos_close(other);
    EXPECT_TRUE(exists("MENU/MAIN.###")) << "the other writer's file is left alone";
    EXPECT_FALSE(exists("MENU/MAIN.##1"));
    Menu back;
    ASSERT_EQ(read_menu_file("\\MENU\\MAIN.MNU", &back.header, back.items), IO_OK);
    EXPECT_STREQ(back.header.heading[0], "Mine");
}

// What a killed writer left: its temporary files, which no lock marks as a
// living writer's, are removed by the next save in that folder, and that
// save takes the first name again; a file that only looks like one of
// another kind, and every other file, stays.
TEST_F(ConcurrentSave, TemporariesOfAWriterThatIsGoneAreRemovedByTheNextSave) {
    struct Left {
        const char* file;
        bool removed;
    };
    const Left left[] = {
        {"MENU/MAIN.###", true},     {"MENU/MAIN.##1", true},   {"MENU/MAIN.##$", true},
        {"MENU/0001ABCD.$$$", true}, {"MENU/MAIN.#12", true},   {"MENU/MAIN.HLP", false},
        {"MENU/MAIN.#A#", false},    {"MENU/NOTES.TXT", false},
    };
    pid_t writer = fork();
    if (writer == 0) {
        // A writer that made its temporaries and was killed.
        for (const Left& l : left) {
            int handle = -1;
            std::string dos = std::string("\\") + l.file;
            for (char& c : dos)
                if (c == '/') c = '\\';
            if (l.removed ? dos_create_temporary(dos.c_str(), &handle) != DOS_OK
                          : dos_create_new(dos.c_str(), 0, &handle) != DOS_OK)
                _exit(1);
        }
        _exit(137);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137);
    // What it left is some seconds old by now; one just written stays.
    for (const Left& l : left) {
        ASSERT_TRUE(exists(l.file)) << l.file;
        std::filesystem::last_write_time(
            host(l.file), std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
    }
    int fresh = -1;
    ASSERT_EQ(dos_create_new("\\MENU\\FRESH.$$$", 0, &fresh), DOS_OK);
    dos_close(fresh);
    // Host files the machine would never make stay whatever their names.
    const char* host_made[] = {"MENU/notes.$$$", "MENU/a long name.$$$"};
    for (const char* file : host_made) spill(file, {'h'});
    Menu m = menu_of("After", 1);
    int handle = -1;
    char temp[MENU_TEMP_NAME_SIZE + DOS_MAX_PATH];
    ASSERT_EQ(menu_temp_create("\\MENU\\MAIN.MNU", temp, sizeof temp, &handle), DOS_OK);
    EXPECT_STREQ(temp, "\\MENU\\MAIN.###");  // the first name, free again
    dos_close(handle);
    dos_delete(temp);
    for (const Left& l : left) EXPECT_EQ(exists(l.file), !l.removed) << l.file;
    for (const char* file : host_made) EXPECT_TRUE(exists(file)) << file;
    EXPECT_TRUE(exists("MENU/FRESH.$$$"));
    ASSERT_EQ(write_menu_file("\\MENU\\MAIN.MNU", m.header, m.items), IO_OK);
    EXPECT_FALSE(exists("MENU/MAIN.###"));
}

}  // namespace
