// The table of rights of a logon through the host's accounts: its lines,
// its edits, and the rights a user gets from its own line and its groups.
#include "logon/rights_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

RightsTable table;

void parse(const std::string& text) {
    rights_parse(text.data(), text.size(), &table);
}

HostGroups groups_of(std::initializer_list<const char*> names) {
    HostGroups g{};
    for (const char* n : names) std::snprintf(g.names[g.count++], RIGHTS_NAME_MAX + 1, "%s", n);
    return g;
}

std::string rights(const char* user, const HostGroups& groups) {
    char field[USER_RIGHTS_MAX];
    rights_of(table, user, groups, field);
    return std::string(field, USER_RIGHTS_MAX);
}

std::string padded(const char* r) {
    std::string s(r);
    s.resize(USER_RIGHTS_MAX, ' ');
    return s;
}

TEST(RightsTable, ParsesGoodLinesAndMarksTheFirstBadOne) {
    struct Case {
        const char* text;
        int count;
        int bad_line;
    } cases[] = {
        {"user:pat:AB\ngroup:staff:S\n", 2, 0},
        {"# comment\n\nuser:pat:\r\n", 1, 0},
        {"user:pat:AB\nuser:pat:C\n", 1, 2},                  // one line per name
        {"user:pat:AB\ngroup:pat:C\n", 2, 0},                 // a user and a group may share a name
        {"member:pat:AB\nuser:ann:B\n", 1, 1},                // no such kind
        {"user::AB\n", 0, 1},                                 // no name
        {"user:pat\n", 0, 1},                                 // no rights field
        {"user:pat:A B\n", 0, 1},                             // a blank is no right
        {"user:a2345678901234567890123456789012:A\n", 1, 0},  // 32 characters
        {"user:a23456789012345678901234567890123:A\n", 0, 1},  // 33
        {"user:pat:AB", 1, 0},                                 // no line end at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        parse(c.text);
        EXPECT_EQ(table.count, c.count);
        EXPECT_EQ(table.bad_line, c.bad_line);
    }
}

TEST(RightsTable, EditsAreWrittenBackAsTheyAreRead) {
    parse("");
    EXPECT_EQ(rights_set(&table, false, "pat", "AB"), USER_OK);
    EXPECT_EQ(rights_set(&table, true, "staff", "S*"), USER_OK);
    EXPECT_EQ(rights_set(&table, false, "pat", "Q"), USER_OK) << "replaces the rights";
    EXPECT_EQ(rights_set(&table, false, "bad name", "Q"), USER_BAD_NAME);
    EXPECT_EQ(rights_set(&table, false, "ann", "a:b"), USER_BAD_RIGHTS);
    EXPECT_EQ(rights_remove(&table, true, "pat"), USER_NOT_FOUND) << "pat is no group";
    EXPECT_EQ(rights_set(&table, false, "ann", ""), USER_OK);
    EXPECT_EQ(rights_remove(&table, false, "ann"), USER_OK);
    char text[RIGHTS_FILE_MAX];
    size_t length = 0;
    ASSERT_TRUE(rights_format(table, text, sizeof text, &length));
    EXPECT_EQ(std::string(text, length), "user:pat:Q\ngroup:staff:S*\n");
    parse(std::string(text, length));
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.bad_line, 0);
    char small[8];
    EXPECT_FALSE(rights_format(table, small, sizeof small, &length));
}

TEST(RightsTable, AUserHasItsOwnRightsAndThoseOfItsGroupsEachOnce) {
    parse("user:pat:AB\ngroup:staff:BS\ngroup:ops:O*\nuser:Pat:X\ngroup:pat:G\n");
    struct Case {
        const char* user;
        HostGroups groups;
        const char* rights;
    } cases[] = {
        {"pat", groups_of({}), "AB"},
        {"pat", groups_of({"staff"}), "ABS"},
        {"pat", groups_of({"ops", "staff", "nobody"}), "ABO*S"},
        {"Pat", groups_of({}), "X"},          // host names count case
        {"ann", groups_of({"staff"}), "BS"},  // a group's rights without a line of one's own
        {"ann", groups_of({}), ""},
        {"nobody", groups_of({"pat"}), "G"},  // the group pat, not the user
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(rights(c.user, c.groups), padded(c.rights));
    }
}

TEST(RightsTable, RightsStopAtTheFieldsWidth) {
    parse("user:pat:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\ngroup:g:456789*\n");
    EXPECT_EQ(rights("pat", groups_of({"g"})), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST(RightsTable, TheHostKnowsNoGroupsOfANameItDoesNotKnow) {
    HostGroups groups{};
    groups.count = 7;
    host_groups_of("no-such-user-of-this-host", &groups);
    EXPECT_EQ(groups.count, 0);
}

}  // namespace
