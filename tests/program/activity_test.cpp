/*
 * Checks how mouse moves and key presses ask the screensaver to end, and the one-second pause that
 * the first move starts. The fixture builds a program on a temporary machine, parks the pointer
 * and sets the flag that forgives one move. Time is a test clock that runs on by 0.05 seconds with
 * each round of event handling, so a pause ends after a known number of rounds, and closures
 * posted beforehand run inside it.
 */
#include "program/activity.h"
#include "program/program.h"

#include "platform/forms/test_face.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Activity : public ::testing::Test {
protected:
    Activity() {
        clock.advanceOnEachDoEvents(0.05);
        ssnuvok::ParkCursor(program);
        program.IgnoreNextActivity = true; // as a player sets it when it loads
    }

    testing_support::TempMachine temp;
    ssnuvok::Program program{temp.machine()};
    platform::test::TestClock clock{36000.0f};
};

TEST_F(Activity, ParkingPutsThePointerOnTheLastPixelAndRemembersTheTwips) {
    const auto p = platform::test::pointerPosition();
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 479);
    // 9600 is 640 x 15 twips, the full screen width, not the 9585 of pixel 639. Later moves are
    // compared with this value.
    EXPECT_EQ(program.LastX, 9600.0f);
    EXPECT_EQ(program.LastY, 7200.0f);
}

TEST_F(Activity, TheFirstMovePausesForASecondTheSecondEnds) {
    const float before = clock.TimeOfDay();
    ssnuvok::CheckActivity(program, 1500, 1500);
    EXPECT_FALSE(program.EndRequested);
    EXPECT_FALSE(program.IgnoreNextActivity);
    EXPECT_GE(clock.TimeOfDay() - before, 1.0f);
    EXPECT_LT(clock.TimeOfDay() - before, 1.2f);

    ssnuvok::CheckActivity(program, 1515, 1485);
    EXPECT_TRUE(program.EndRequested);
}

TEST_F(Activity, AMoveThatKeepsEitherCoordinateIsNoActivity) {
    program.IgnoreNextActivity = false;
    const float before = clock.TimeOfDay();
    // The first move keeps x at 9600, the second keeps y at 7200. Neither may replace the
    // remembered position.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{9600, 15}, {30, 7200}}) {
        ssnuvok::CheckActivity(program, x, y);
        EXPECT_FALSE(program.EndRequested) << x << ", " << y;
    }
    EXPECT_EQ(program.LastX, 9600.0f);
    EXPECT_EQ(clock.TimeOfDay(), before);
    // Once the position has moved on, a step along one axis still counts as nothing.
    ssnuvok::CheckActivity(program, 300, 300);
    EXPECT_TRUE(program.EndRequested);
    program.EndRequested = false;
    ssnuvok::CheckActivity(program, 300, 600);
    EXPECT_FALSE(program.EndRequested);
}

TEST_F(Activity, AKeyEndsAtOnceAndASecondKeyChangesNothing) {
    const float before = clock.TimeOfDay();
    ssnuvok::CheckActivity(program, -1, -1);
    EXPECT_TRUE(program.EndRequested);
    EXPECT_EQ(clock.TimeOfDay(), before) << "no pause for a key";
    EXPECT_TRUE(program.IgnoreNextActivity);
    // Cleared by hand, so that a second key that asked again would show.
    program.EndRequested = false;
    ssnuvok::CheckActivity(program, -1, -1);
    EXPECT_FALSE(program.EndRequested);
}

TEST_F(Activity, AKeyDuringThePauseEndsWhileThePauseRunsOn) {
    bool endedDuringPause = false;
    // Posted first, because CheckActivity returns only when its pause is over; the key then runs
    // within that pause.
    platform::test::post([&] {
        ssnuvok::CheckActivity(program, -1, -1);
        endedDuringPause = program.EndRequested && program.WaitBusy;
    });
    const float before = clock.TimeOfDay();
    ssnuvok::CheckActivity(program, 1500, 1500);
    EXPECT_TRUE(endedDuringPause);
    EXPECT_TRUE(program.EndRequested);
    EXPECT_GE(clock.TimeOfDay() - before, 1.0f);
    EXPECT_FALSE(program.WaitBusy);
}

TEST_F(Activity, MovesDuringThePauseDoNotNestIt) {
    std::vector<bool> endedAfterMove;
    std::vector<bool> ignoringAfterMove;
    for (const float pos : {3000.0f, 4500.0f}) {
        // pos is copied into the closure, which runs after this loop has ended.
        platform::test::post([&, pos] {
            const float before = clock.TimeOfDay();
            ssnuvok::CheckActivity(program, pos, pos);
            EXPECT_LT(clock.TimeOfDay() - before, 0.5f) << "the nested pause returned at once";
            endedAfterMove.push_back(program.EndRequested);
            ignoringAfterMove.push_back(program.IgnoreNextActivity);
        });
    }
    ssnuvok::CheckActivity(program, 1500, 1500);
    // The first nested move finds the flag still set and only clears it; the next one ends.
    EXPECT_EQ(endedAfterMove, (std::vector<bool>{false, true}));
    EXPECT_EQ(ignoringAfterMove, (std::vector<bool>{false, false}));
    EXPECT_TRUE(program.EndRequested);
}

TEST_F(Activity, APausePassesMidnight) {
    // Half a second before midnight: a one-second wait has to end near 0.5 on the new day,
    // although the clock falls from 86400 back to 0.
    platform::test::TestClock lateClock(86399.5f);
    lateClock.advanceOnEachDoEvents(0.1);
    ssnuvok::WaitSeconds(program, 1);
    EXPECT_GE(lateClock.TimeOfDay(), 0.45f);
    EXPECT_LT(lateClock.TimeOfDay(), 0.7f);
    EXPECT_FALSE(program.WaitBusy);
}

TEST_F(Activity, NoPauseForZeroOrWhileAnotherRuns) {
    const float before = clock.TimeOfDay();
    ssnuvok::WaitSeconds(program, 0);
    ssnuvok::WaitSeconds(program, -5);
    // Set by hand as if a wait were running. The refused call must leave the flag as it is, since
    // it belongs to the other wait.
    program.WaitBusy = true;
    ssnuvok::WaitSeconds(program, 3);
    EXPECT_EQ(clock.TimeOfDay(), before);
    EXPECT_TRUE(program.WaitBusy);
}

} // namespace
