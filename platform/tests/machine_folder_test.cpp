// The machine folder a host command uses when it is not told one.
#include "platform/dos/machine_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Sets or clears (nullptr) a variable for the test's length.
class Variable {
  public:
    Variable(const char* name, const char* value) : name_(name) {
        // The old value is copied, as setenv may overwrite what getenv points to. had_ tells a
        // variable that was empty from one that was not set.
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was not set is removed again instead of being left empty.
    ~Variable() {
        if (had_)
            setenv(name_, saved_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(MachineFolder, GivenThenEnvironmentThenXdgThenHome) {
    // The account database gives the home folder without using HOME, which the cases change.
    passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    const std::string account_home = me->pw_dir;
    // An empty value counts as not given, and a relative XDG_DATA_HOME or HOME is passed over for
    // the next source.
    struct Case {
        const char* given;
        const char* machine;
        const char* xdg;
        const char* home;
        int source;
        std::string folder;
    } cases[] = {
        {"/m/given", "/m/env", "/x", "/h", MACHINE_FOLDER_GIVEN, "/m/given"},
        {"", "/m/env", "/x", "/h", MACHINE_FOLDER_ENV, "/m/env"},
        {nullptr, "/m/env", "/x", "/h", MACHINE_FOLDER_ENV, "/m/env"},
        {nullptr, "", "/x", "/h", MACHINE_FOLDER_XDG, "/x/tavomenu"},
        {nullptr, nullptr, "/x", "/h", MACHINE_FOLDER_XDG, "/x/tavomenu"},
        {nullptr, nullptr, "x", "/h", MACHINE_FOLDER_HOME, "/h/.local/share/tavomenu"},
        {nullptr, nullptr, "", "/h", MACHINE_FOLDER_HOME, "/h/.local/share/tavomenu"},
        {nullptr, nullptr, nullptr, "/h", MACHINE_FOLDER_HOME, "/h/.local/share/tavomenu"},
        // No usable HOME: the account's home folder.
        {nullptr, nullptr, nullptr, "relative", MACHINE_FOLDER_HOME,
         account_home + "/.local/share/tavomenu"},
        {nullptr, nullptr, nullptr, nullptr, MACHINE_FOLDER_HOME,
         account_home + "/.local/share/tavomenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Set for one round only: the destructors restore all three before the next case.
        Variable machine("TAVO_MACHINE", c.machine), xdg("XDG_DATA_HOME", c.xdg),
            home("HOME", c.home);
        char out[256];
        EXPECT_EQ(machine_folder_lookup(c.given, out, sizeof out), c.source);
        EXPECT_EQ(out, c.folder);
    }
}

TEST(MachineFolder, AFolderThatDoesNotFitIsNone) {
    Variable machine("TAVO_MACHINE", "/a/rather/long/machine/folder");
    // Too small for the path set above.
    char out[8];
    EXPECT_EQ(machine_folder_lookup(nullptr, out, sizeof out), MACHINE_FOLDER_NONE);
    // The buffer is left as an empty string, never a cut path that could name another folder.
    EXPECT_STREQ(out, "");
}

}  // namespace
