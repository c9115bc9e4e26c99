/*
 * Checks that UsageAsked returns text when a help or version option is the one argument, and no
 * value otherwise.
 */
#include "startup/usage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

TEST(Usage, HelpAndVersionAloneAreAnsweredEveryOtherCommandLineRunsAsBefore) {
    for (const Arguments& asked : {Arguments{"-h"}, Arguments{"--help"}}) {
        const auto usage = ssnuvok::UsageAsked(asked);
        ASSERT_TRUE(usage.has_value()) << asked[0];
        // rfind from position 0 can match only at the very start, so this tests a prefix.
        EXPECT_EQ(usage->rfind("usage: ssnuvok ", 0), 0u) << *usage;
        for (const char* option : {"/s", "/c", "--root", "--window-id ID", "/p ID", "--version"}) {
            EXPECT_NE(usage->find(option), std::string::npos) << option;
        }
    }
    const auto version = ssnuvok::UsageAsked({"--version"});
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->rfind("ssnuvok ", 0), 0u) << *version;
    // "ssnuvok " takes indexes 0 to 7, so index 8 must be the first digit of the version. The cast
    // keeps isdigit defined for a negative char.
    EXPECT_TRUE(version->size() > 9 && std::isdigit(static_cast<unsigned char>((*version)[8])) &&
                version->back() == '\n')
        << *version;
    for (const Arguments& other :
         {Arguments{}, Arguments{"/s"}, Arguments{"/c"}, Arguments{"--root"}, Arguments{"-H"},
          Arguments{"--HELP"}, Arguments{"help"}, Arguments{"--help", "/s"},
          Arguments{"/s", "--version"}}) {
        // The match is exact: another case or a second argument gives no answer.
        EXPECT_FALSE(ssnuvok::UsageAsked(other).has_value())
            << (other.empty() ? std::string("(none)") : other[0]);
    }
}

} // namespace
