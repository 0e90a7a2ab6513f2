// Drives mapped onto host folders outside the machine folder: several
// machines, one per user, share one folder of menus on a read-only drive
// while each keeps its own C:. Through COMMAND.COM and a whole session,
// every write to the read-only drive is refused with the write-protect
// error and changes nothing; nothing resolves outside a mapped root; a
// drive mapped without "ro" is written as any other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/system/tests/system_fixture.h"

namespace {

using namespace system_test;
namespace fs = std::filesystem;

constexpr const char* WRITE_PROTECT = "Write protect error writing drive F";

class MappedDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(shared_folder_.make("tavo-menus"));
        shared_ = shared_folder_.path();
        fs::create_directories(shared_ / "MENUS/OLD");
        fs::create_directories(shared_ / "WORK");
        write(shared_ / "MENUS/SHARED.MNU",
              menu_bytes("Menu Of The Office", {{ITEM_COMMAND, "Shared item", "ECHO SHARED", 1}}));
        write(shared_ / "MENUS/NOTE.TXT", "a shared note\r\n");
        write(shared_ / "SECRET.TXT", "outside the mapped root\r\n");
        fs::create_symlink("../SECRET.TXT", shared_ / "MENUS/UP.TXT");
        for (TestMachine* m : {&first_, &second_}) {
            m->install_system();
            m->write_config(QUIET_CONFIG);
            m->write_file("MACHINE.INI", "drive.F=" + (shared_ / "MENUS").string() +
                                             " ro\ndrive.G=" + (shared_ / "WORK").string() + "\n");
            m->write_file("C/LOCAL.TXT", "local\r\n");
        }
    }
    static void write(const fs::path& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string snapshot() {
        std::string all;
        for (auto& e : fs::recursive_directory_iterator(shared_ / "MENUS"))
            all += e.path().string() + "=" + (e.is_regular_file() ? read_host_file(e.path()) : "") +
                   ";";
        return all;
    }
    MachineFolder shared_folder_;
    fs::path shared_;
    TestMachine first_, second_;
};

TEST_F(MappedDrive, EveryWriteToTheReadOnlyDriveIsRefusedWithTheWriteProtectError) {
    std::string before = snapshot();
    const char* const writes[] = {
        "COPY C:\\LOCAL.TXT F:\\LOCAL.TXT",
        "COPY C:\\LOCAL.TXT F:\\NOTE.TXT",
        "DEL F:\\NOTE.TXT",
        "REN F:\\NOTE.TXT OTHER.TXT",
        "MD F:\\NEWDIR",
        "RD F:\\OLD",
        "ECHO x > F:\\OUT.TXT",
        "ECHO x >> F:\\NOTE.TXT",
        "MOVE C:\\LOCAL.TXT F:\\",
        "MOVE F:\\NOTE.TXT C:\\",
        "MOVE F:\\NOTE.TXT F:\\OLD",
        "MOVE F:\\OLD F:\\NEWNAME",
        "XCOPY C:\\LOCAL.TXT F:\\",
        "DELTREE /Y F:\\OLD",
        "COPY /B F:\\NOTE.TXT+,,",
    };
    for (const char* line : writes) {
        std::string out = run_interpreter(first_, line);
        EXPECT_NE(out.find(WRITE_PROTECT), std::string::npos) << line << ":\n" << out;
    }
    EXPECT_EQ(snapshot(), before) << "a refused write changed the shared drive";
    EXPECT_EQ(first_.read_file("C/LOCAL.TXT"), "local\r\n") << "a refused move lost its file";

    // Reading goes on, and so does copying off the shared drive.
    EXPECT_NE(run_interpreter(first_, "TYPE F:\\NOTE.TXT").find("a shared note"),
              std::string::npos);
    std::string dir = run_interpreter(second_, "DIR F:\\");
    EXPECT_NE(dir.find("SHARED"), std::string::npos) << dir;
    run_interpreter(second_, "COPY F:\\NOTE.TXT C:\\NOTE.TXT");
    EXPECT_EQ(second_.read_file("C/NOTE.TXT"), "a shared note\r\n");
    EXPECT_FALSE(first_.exists("C/NOTE.TXT")) << "each machine keeps its own C:";

    // Nothing leads out of the mapped root.
    for (const char* line :
         {"TYPE F:\\..\\SECRET.TXT", "TYPE F:\\UP.TXT", "COPY F:\\UP.TXT C:\\"}) {
        std::string out = run_interpreter(first_, line);
        EXPECT_EQ(out.find("outside the mapped root"), std::string::npos) << line << ":\n" << out;
    }
    EXPECT_FALSE(first_.exists("C/UP.TXT"));

    // A drive mapped without "ro" takes writes, for every machine.
    run_interpreter(first_, "COPY C:\\LOCAL.TXT G:\\FROM1.TXT");
    EXPECT_NE(run_interpreter(second_, "TYPE G:\\FROM1.TXT").find("local"), std::string::npos);
}

TEST_F(MappedDrive, SessionsOfTwoMachinesUseTheSharedMenusAndCannotChangeThem) {
    for (TestMachine* m : {&first_, &second_})
        m->write_file("C/MENU/MAIN.MNU",
                      menu_bytes("Own Main Menu", {{ITEM_MENU, "Office menus", "F:\\SHARED.MNU", 1},
                                                   {ITEM_COMMAND, "Remove them",
                                                    "DEL F:\\SHARED.MNU", RETURN_ANY_KEY},
                                                   {ITEM_COMMAND, "Quit", "", RETURN_TERMINATE}}));
    std::string before = snapshot();
    PtyScreen a, b;
    ASSERT_TRUE(a.start({first_.host_path("C/MENU/TAVOMENU.EXE")}, first_.env(),
                        first_.host_path("C/MENU")));
    ASSERT_TRUE(b.start({second_.host_path("C/MENU/TAVOMENU.EXE")}, second_.env(),
                        second_.host_path("C/MENU")));
    for (PtyScreen* s : {&a, &b}) {
        ASSERT_TRUE(s->wait_for_text("Return - Execute Item", 20000)) << s->dump();
        s->settle(200, 3000);
        s->send(keys::RETURN);
        ASSERT_TRUE(s->wait_for_text("Menu Of The Office", 10000)) << s->dump();
        s->settle(200, 3000);
        s->send(keys::ESC);
        ASSERT_TRUE(s->wait_for_text("Own Main Menu", 10000)) << s->dump();
        s->settle(200, 3000);
    }
    a.send(keys::DOWN);
    a.settle(100, 3000);
    a.send(keys::RETURN);
    ASSERT_TRUE(a.wait_for_text(WRITE_PROTECT, 10000)) << a.dump();
    ASSERT_TRUE(a.wait_for_text("Press any key to return to the menu.", 10000)) << a.dump();
    a.settle(200, 3000);
    a.send(" ");
    ASSERT_TRUE(a.wait_for_text("Own Main Menu", 10000)) << a.dump();
    EXPECT_EQ(snapshot(), before);
    // The other machine's session still opens the shared menu.
    b.send(keys::RETURN);
    ASSERT_TRUE(b.wait_for_text("Menu Of The Office", 10000)) << b.dump();
    b.settle(200, 3000);
    b.send(keys::ESC);
    // To Quit: from "Remove them" one down, from the first item one up
    // (the highlight goes round).
    for (PtyScreen* s : {&a, &b}) {
        ASSERT_TRUE(s->wait_for_text("Own Main Menu", 10000)) << s->dump();
        s->settle(200, 3000);
        s->send(s == &a ? keys::DOWN : keys::UP);
        s->settle(100, 3000);
        s->send(keys::RETURN);
        EXPECT_EQ(s->wait_exit(15000), 0) << s->dump();
    }
}

}  // namespace
