/*
 * Feeds invented run histories to the restart rules, and sample values to two small helpers, and
 * checks what comes back. Each history gets fresh rules, and its lives follow one another on a
 * made-up time line: started, then ended, then the mode and the delay for the next life. The other
 * tests put wait statuses into words and send messages through encode and decode.
 */
#include "platform/lock/guard_link.h"
#include "platform/lock/restart_rules.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace platform::lock;
using namespace std::chrono_literals;

namespace {

// One life of a run: how long it lasted, then what mode and delay the rules give the next one.
struct Life {
    std::chrono::milliseconds lasted;
    RunMode next;
    std::chrono::milliseconds delay;
};

} // namespace

TEST(RestartRules, TwoQuickEndsInARowBringTheBlankModeAndNothingBringsItBack) {
    // The cases hold the limit between 4999 ms, which counts as quick, and 6 s, which does not: 1
    // s, 6 s, 1 s stays in Play, while 1 s, 4999 ms goes to Blank.
    const struct {
        const char* name;
        std::vector<Life> lives;
    } cases[] = {
        {"a crash after a long run is started again as it was",
         {{60s, RunMode::Play, 0ms}, {10min, RunMode::Play, 0ms}}},
        {"one quick end is no pattern", {{1s, RunMode::Play, 0ms}, {30s, RunMode::Play, 0ms}}},
        {"a long life between resets the count",
         {{1s, RunMode::Play, 0ms}, {6s, RunMode::Play, 0ms}, {1s, RunMode::Play, 0ms}}},
        {"two quick ends", {{1s, RunMode::Play, 0ms}, {4999ms, RunMode::Blank, 0ms}}},
        {"the blank run that ends quickly waits a second, and stays blank",
         {{0ms, RunMode::Play, 0ms},
          {0ms, RunMode::Blank, 0ms},
          {10ms, RunMode::Blank, 1000ms},
          {1min, RunMode::Blank, 0ms}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartRules rules;
        auto now = RestartRules::Clock::time_point{} + 1h;
        for (const Life& life : c.lives) {
            rules.started(now);
            now += life.lasted;
            const auto at = rules.ended(now);
            EXPECT_EQ(rules.mode(), life.next);
            EXPECT_EQ(at - now, life.delay);
            // The next life starts when the rules allow it, so a delay of 1000 ms moves the rest
            // of the history on by a second.
            now = at;
        }
    }
}

TEST(RestartRules, EndsAreNamedAsTheLogSaysThem) {
    EXPECT_EQ(endReason(SIGSEGV, false), "signal SIGSEGV");
    EXPECT_EQ(endReason(SIGKILL, false), "signal SIGKILL");
    // A wait status holds the exit code in its second byte and a killing signal in its low bits,
    // so 1 << 8 is exit code 1.
    EXPECT_EQ(endReason(1 << 8, false), "exit code 1");
    EXPECT_EQ(endReason(0, false), "exit code 0 without the password");
    EXPECT_EQ(endReason(0, true), "exit code 0");
}

TEST(GuardLink, MessagesReadBackAndNothingElseIsOne) {
    for (const Message& m :
         {Message{Message::Kind::Hello, 0x400000, 0x1fffff},
          Message{Message::Kind::Input, 0x40000b}, Message{Message::Kind::Unlocked},
          Message{Message::Kind::Held}, Message{Message::Kind::NotHeld}}) {
        const auto back = decode(encode(m));
        ASSERT_TRUE(back) << encode(m);
        EXPECT_EQ(back->kind, m.kind);
        EXPECT_EQ(back->first, m.first);
        EXPECT_EQ(back->second, m.second);
    }
    for (const char* text : {"", "unlocked ", "input", "input 12x", "input -1", "hello 1",
                             "hello 1 ", "hello  1 2", "held\n", "input 99999999999"}) {
        EXPECT_FALSE(decode(text)) << '"' << text << '"';
    }
}
