// The setup dialog's kinds of control, driven as a user drives them: lists, drop-down lists, the
// drive, directory and file lists, the scroll bar, 3-D panels and check boxes, focus and moves.
#include "platform/forms/check_3d.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_3d.h"
#include "platform/forms/dir_list_box.h"
#include "platform/forms/drive_list_box.h"
#include "platform/forms/file_list_box.h"
#include "platform/forms/form.h"
#include "platform/forms/hscroll_bar.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/panel_3d.h"
#include "platform/forms/tab_order.h"
#include "platform/forms/test_face.h"
#include "platform/forms/text_box.h"
#include "platform/system/failure.h"
#include "tests/support/tab_walk.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace test = platform::test;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Runs a step and returns the code of the Failure it throws, or 0 if it throws none. Other
// exceptions pass through and fail the test.
int failureCode(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::Failure& failure) {
        return failure.code();
    }
    return 0;
}

// A form with one control of each kind and a log of the events they raise.
class frmKinds : public platform::Form {
public:
    // The drive, directory and file lists need the machine, so they are built here; the other
    // controls have their initializers at their declarations. The order of building is that of the
    // declarations, so Panel1 exists before the lists that sit on it.
    explicit frmKinds(const platform::Machine& machine)
        : Form("frmKinds"), Drive1(Panel1, {90, 90, 2130, 315}, machine),
          Dir1(Panel1, {90, 405, 2130, 1605}, machine),
          File1(Panel1, {2250, 405, 1770, 1590}, machine, "*.fli;*.flc") {
        Move({0, 0, 6000, 6000});
        List1.AddItem("one");
        List1.AddItem("two");
        List1.AddItem("three");
        Combo1.AddItem("1");
        Combo1.AddItem("2");
        Combo1.AddItem("15");
        HScroll1.setMin(1);
        HScroll1.setMax(60);
        HScroll1.setLargeChange(3);
        // Comes after the range, because a value outside it is refused with 380.
        HScroll1.setValue(30);
        // Handlers are attached after the controls are filled, so the log starts without entries
        // from the setup, such as the scroll bar's change to 30.
        List1.onClick = [this] { events.push_back("List1 " + List1.Text()); };
        List1.onDblClick = [this] { events.push_back("List1 dbl"); };
        Combo1.onClick = [this] { events.push_back("Combo1 " + Combo1.Text()); };
        Drive1.onChange = [this] { events.push_back("Drive1 " + Drive1.Drive()); };
        Dir1.onChange = [this] { events.push_back("Dir1 " + Dir1.Path()); };
        File1.onClick = [this] { events.push_back("File1 " + File1.FileName()); };
        HScroll1.onChange = [this] {
            events.push_back("HScroll1 " + std::to_string(HScroll1.Value()));
        };
        Check1.onClick = [this] { events.push_back("Check1 " + std::to_string(Check1.Value())); };
        Label1.onDblClick = [this] { events.push_back("Label1 dbl"); };
        // Only these six log pointer moves; the rest would leave no entry.
        for (platform::Control* c : std::initializer_list<platform::Control*>{
                 &Panel1, &Check1, &List1, &File1, &Label1, &HScroll1}) {
            // The pointer is captured by value, as c changes with each round of the loop.
            c->onMouseMove = [this, c](int, int, float, float) {
                events.push_back(std::string("move ") + name(c));
            };
        }
    }

    // Finds the name by address. HScroll1 is what remains when nothing else matches, so a control
    // added to the loop above needs its own branch here.
    const char* name(platform::Control* c) const {
        return c == &Panel1   ? "Panel1"
               : c == &Check1 ? "Check1"
               : c == &List1  ? "List1"
               : c == &File1  ? "File1"
               : c == &Label1 ? "Label1"
                              : "HScroll1";
    }

    // Declared before the controls, so it is destroyed after them and a late event still has a
    // list to go to.
    Strings events;
    platform::Panel3D Panel1{*this, {0, 0, 4200, 2100}, "Files"};
    platform::DriveListBox Drive1;
    platform::DirListBox Dir1;
    platform::FileListBox File1;
    platform::Check3D Check1{Panel1, {2250, 90, 1500, 240}, "Loop          times"};
    platform::ListBox List1{*this, {90, 2200, 2500, 900}};
    platform::ComboBox Combo1{*this, {2700, 2200, 900, 300}};
    platform::HScrollBar HScroll1{*this, {90, 3200, 1815, 240}};
    platform::Label Label1{*this, {90, 3600, 2000, 300}, "status"};
    platform::Command3D cmdOK{*this, {2200, 3600, 900, 330}, "OK"};
    platform::TextBox Text1{*this, {3300, 3600, 900, 300}};
};

// Gives the tests a C: drive with an anims folder. The names mix capitals and small letters to
// show how the lists treat case, and notes.txt and .cache are there to be left out.
struct Kinds : ::testing::Test {
    Kinds() {
        temp.write("anims/one.fli", "");
        temp.write("anims/Two.FLC", "");
        temp.write("anims/notes.txt", "");
        fs::create_directories(temp.onC("anims/Old"));
        fs::create_directories(temp.onC("anims/new"));
        fs::create_directories(temp.onC("anims/.cache"));
        // A link whose target does not exist: drive a: is known but has no disk. Creating a link
        // does not need its target.
        fs::create_directory_symlink("/nonexistent-ssnuvok-disk", temp.prefix() / "dosdevices/a:");
    }
    testing_support::TempMachine temp;
};

TEST_F(Kinds, ListsRaiseClickForTheUsersPickAndForAnIndexSetFromCode) {
    frmKinds form(temp.machine());
    form.Show();
    EXPECT_EQ(form.List1.ListIndex(), -1);
    test::clickRow(form.List1, 1);
    test::clickRow(form.List1, 1); // the same row again is a click too
    // Moves from row 1 to row 2, and a pick by key raises Click as one by mouse does.
    test::pressKey(form.List1, platform::key::Down);
    // Unlike the keys, this needs no user: code that sets the index gets the same Click.
    form.List1.setListIndex(0);
    // A double click selects the row first, so Click comes before DblClick.
    test::doubleClickRow(form.List1, 2);
    EXPECT_EQ(form.events, (Strings{"List1 two", "List1 two", "List1 three", "List1 one",
                                    "List1 three", "List1 dbl"}));
    // Three rows have the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(failureCode([&] { form.List1.setListIndex(3); }), 380);

    form.events.clear();
    EXPECT_EQ(form.Combo1.ListIndex(), -1) << "nothing is chosen until someone chooses";
    // The pick walks down from nothing chosen through entries 0 and 1 to 2, and Click is raised at
    // each stop, which gives the first three events.
    test::pickEntry(form.Combo1, 2);
    form.Combo1.setListIndex(0);
    EXPECT_EQ(form.events, (Strings{"Combo1 1", "Combo1 2", "Combo1 15", "Combo1 1"}));
    EXPECT_EQ(failureCode([&] { form.Combo1.setListIndex(-2); }), 380);
    form.Unload();
}

TEST_F(Kinds, TheDriveListShowsEachLinkAndChoosesByTheFirstTwoCharacters) {
    frmKinds form(temp.machine());
    // A row is the letter and, in brackets, the last part of what its link leads to, or / for the
    // root. The broken a: is listed as well.
    EXPECT_EQ(test::shownRows(form.Drive1),
              (Strings{"a: [nonexistent-ssnuvok-disk]", "c: [drive_c]", "z: [/]"}));
    EXPECT_EQ(form.Drive1.Drive(), "c: [drive_c]");
    // Only "Z:" counts here, in either case; the rest of the text is ignored.
    form.Drive1.setDrive("Z:\\ANYTHING");
    form.Drive1.setDrive("z:");                            // the same drive: no change
    form.Drive1.setDrive("a: [nonexistent-ssnuvok-disk]"); // no disk is no reason to refuse it
    EXPECT_EQ(form.events, (Strings{"Drive1 z: [/]", "Drive1 a: [nonexistent-ssnuvok-disk]"}));
    // No such drive, no text, a digit for a letter, and a second character that is no colon: all
    // four give 68.
    for (const char* text : {"q:", "", "1:", "cc"}) {
        EXPECT_EQ(failureCode([&] { form.Drive1.setDrive(text); }), 68) << text;
    }
    // The refused texts leave the last good choice in place.
    EXPECT_EQ(form.Drive1.Drive(), "a: [nonexistent-ssnuvok-disk]");
}

TEST_F(Kinds, TheDirectoryListShowsThePathDownThenTheSubfoldersInLowerCase) {
    frmKinds form(temp.machine());
    EXPECT_EQ(form.Dir1.Path(), "C:\\");
    // Case does not matter in the path given, but the folder must exist.
    form.Dir1.setPath("c:\\ANIMS");
    EXPECT_EQ(form.Dir1.Path(), "C:\\anims") << "the names as they stand on disk";
    // The first two rows are the path itself, the last two its subfolders. Files and the hidden
    // .cache are left out.
    EXPECT_EQ(test::shownRows(form.Dir1), (Strings{"c:\\", "anims", "new", "old"}));
    // Counts the subfolders only, so it is 2 although four rows are shown.
    EXPECT_EQ(form.Dir1.ListCount(), 2);
    EXPECT_EQ(form.Dir1.List(1), "C:\\anims\\old");
    // Index -1 is the open folder and each step below it goes one folder up, so -2 is the root
    // here.
    EXPECT_EQ(form.Dir1.List(-1), "C:\\anims");
    EXPECT_EQ(form.Dir1.List(-2), "C:\\");
    // A closing backslash makes no difference, so no second Change is raised.
    form.Dir1.setPath("C:\\anims\\"); // the same folder: no change
    EXPECT_EQ(form.events, (Strings{"Dir1 C:\\anims"}));

    form.Show();
    form.events.clear();
    test::doubleClickRow(form.Dir1, 3); // "old"
    // The row reads "old", but the path takes the name as it is on disk.
    EXPECT_EQ(form.Dir1.Path(), "C:\\anims\\Old");
    test::clickRow(form.Dir1, 0);
    EXPECT_EQ(form.Dir1.Path(), "C:\\anims\\Old") << "a single click only points at a row";
    // Enter opens the row that the click pointed at, here the root.
    test::pressKey(form.Dir1, platform::key::Return);
    EXPECT_EQ(form.events, (Strings{"Dir1 C:\\anims\\Old", "Dir1 C:\\"}));
    form.Unload();
}

TEST_F(Kinds, TheDirectoryListFailsAndStaysWhereItWas) {
    frmKinds form(temp.machine());
    form.Dir1.setPath("C:\\anims");
    form.events.clear();
    // The code tells the two kinds of failure apart: 68 when the drive cannot be opened, 76 when
    // the drive is there but the path is missing, empty or names a file.
    const struct {
        const char* path;
        int code;
    } cases[] = {{"a:", 68},
                 {"a: [nonexistent-ssnuvok-disk]", 68},
                 {"C:\\missing", 76},
                 {"C:\\anims\\one.fli", 76},
                 {"", 76}};
    for (const auto& c : cases) {
        EXPECT_EQ(failureCode([&] { form.Dir1.setPath(c.path); }), c.code) << c.path;
        // Checked after every refusal, so a failed change cannot hide behind the next one.
        EXPECT_EQ(form.Dir1.Path(), "C:\\anims");
    }
    EXPECT_EQ(test::shownRows(form.Dir1), (Strings{"c:\\", "anims", "new", "old"}));
    // Takes the text just as the drive list gives it, so the one can be handed to the other.
    form.Dir1.setPath("z: [/]");
    EXPECT_EQ(form.Dir1.Path(), "Z:\\") << "a drive alone opens its current folder";
    EXPECT_EQ(form.events, (Strings{"Dir1 Z:\\"}));
}

TEST_F(Kinds, TheFileListTellsTheNameClickedAndForgetsItWithANewFolder) {
    frmKinds form(temp.machine());
    form.Show();
    form.File1.setPath("C:\\ANIMS");
    // The pattern "*.fli;*.flc" matches whatever the case, so Two.FLC is in and shown in small
    // letters, while notes.txt is out.
    EXPECT_EQ(test::shownRows(form.File1), (Strings{"one.fli", "two.flc"}));
    test::clickRow(form.File1, 1);
    EXPECT_EQ(form.File1.FileName(), "two.flc");
    form.File1.setListIndex(0);
    EXPECT_EQ(form.events, (Strings{"File1 two.flc", "File1 one.fli"}));
    // The old selection would name a file of another folder, so it is cleared.
    form.File1.setPath("C:\\anims\\new");
    EXPECT_EQ(form.File1.ListIndex(), -1);
    EXPECT_EQ(form.File1.FileName(), "");
    EXPECT_EQ(form.events.size(), 2u) << "a new folder is no click";
    form.Unload();
}

TEST_F(Kinds, TheScrollBarChangesByArrowTrackAndThumbOnlyWhenLetGo) {
    frmKinds form(temp.machine());
    form.Show();
    form.events.clear();
    // An arrow moves the value by 1 and the track by LargeChange, 3: from 30 to 31, 34, 31 and
    // back to 30.
    test::clickScrollBar(form.HScroll1, test::ScrollPart::RightArrow);
    test::clickScrollBar(form.HScroll1, test::ScrollPart::TrackRight);
    test::clickScrollBar(form.HScroll1, test::ScrollPart::TrackLeft);
    test::clickScrollBar(form.HScroll1, test::ScrollPart::LeftArrow);
    EXPECT_EQ(form.events, (Strings{"HScroll1 31", "HScroll1 34", "HScroll1 31", "HScroll1 30"}));
    form.events.clear();
    test::dragScrollThumb(form.HScroll1, 45);
    // Dragging also moves the pointer over the bar, which the form logs; these entries are not
    // what is counted.
    std::erase(form.events, "move HScroll1");
    ASSERT_EQ(form.events.size(), 1u) << "one change, when the thumb is let go";
    // The bar is 1815 / 15 = 121 pixels wide, arrows included, for 60 values. That is at most two
    // pixels a value, so the thumb may land one beside the target.
    EXPECT_NEAR(form.HScroll1.Value(), 45, 1);
    // A drag past the end stops at the maximum, whereas code that asks for a value outside the
    // range is refused.
    test::dragScrollThumb(form.HScroll1, 200);
    EXPECT_EQ(form.HScroll1.Value(), 60);
    EXPECT_EQ(failureCode([&] { form.HScroll1.setValue(61); }), 380);
    EXPECT_EQ(failureCode([&] { form.HScroll1.setValue(0); }), 380);
    EXPECT_EQ(form.HScroll1.Value(), 60);
    form.Unload();
}

TEST_F(Kinds, TheScrollBarsKeysMoveItAsItsArrowsAndTrackDo) {
    frmKinds form(temp.machine());
    form.Show();
    form.events.clear();
    for (const int key :
         {platform::key::Right, platform::key::Right, platform::key::Left, 34, 33}) {
        test::pressKey(form.HScroll1, key);
    }
    EXPECT_EQ(form.events,
              (Strings{"HScroll1 31", "HScroll1 32", "HScroll1 31", "HScroll1 34", "HScroll1 31"}))
        << "Right and Page Down raise the value, Left and Page Up lower it";
    form.Unload();
}

TEST_F(Kinds, ACheckBoxTurnsOverOnAClickAndOnAValueThatDiffers) {
    frmKinds form(temp.machine());
    form.Show();
    // The box starts unticked, so this click sets it to 1.
    test::click(form.Check1);
    form.Check1.setValue(1); // already ticked: nothing happens
    form.Check1.setValue(0);
    form.Check1.setEnabled(false);
    // The user cannot reach a disabled box, so this adds no event.
    test::click(form.Check1);
    form.Check1.setValue(1); // code reaches a disabled box
    // Of the six steps after Show only three change the value, and each of these raises one Click.
    EXPECT_EQ(form.events, (Strings{"Check1 1", "Check1 0", "Check1 1"}));
    EXPECT_EQ(failureCode([&] { form.Check1.setValue(2); }), 380);
    form.Unload();
}

TEST_F(Kinds, AMoveBelongsToTheControlUnderThePointerAlone) {
    frmKinds form(temp.machine());
    form.Show();
    form.events.clear();
    // The check box lies on Panel1, yet the panel must not log this move too.
    test::moveMouse(form.Check1, 3, 3);
    // In twips this is 30, 1950: inside the panel, which is 2100 high, and left of the lists,
    // which start at 90.
    test::moveMouse(form.Panel1, 2, 130); // an empty part of the panel
    test::moveMouse(form.File1, 20, 20);  // over the rows
    test::moveMouse(form.Label1, 5, 5);
    test::moveMouse(form.HScroll1, 60, 8);
    EXPECT_EQ(form.events, (Strings{"move Check1", "move Panel1", "move File1", "move Label1",
                                    "move HScroll1"}));
    test::doubleClick(form.Label1);
    EXPECT_EQ(form.events.back(), "Label1 dbl");
    form.Unload();
}

// Whatever a control draws on, its check mark is white inside while it is enabled, so that an
// enabled box never looks disabled.
TEST_F(Kinds, ACheckMarkIsWhiteInsideOnAnyPanelWhileEnabled) {
    frmKinds form(temp.machine());
    // With a grey panel, white pixels inside the check box cannot come from the background.
    form.Panel1.setBackColor(platform::Color::rgb(192, 192, 192));
    form.Show();
    // The limits 50 and 10 lie well apart, so small differences in drawing do not matter.
    EXPECT_GE(test::pixelCount(form.Check1, 0xFFFFFF), 50);
    form.Check1.setEnabled(false);
    EXPECT_LT(test::pixelCount(form.Check1, 0xFFFFFF), 10);
    form.Unload();
}

// Each kind of control that takes the focus shows it inside itself when Tab brings it there.
TEST_F(Kinds, EveryKindShowsTheFocusWhenTabBringsIt) {
    frmKinds form(temp.machine());
    // Differs from the order in which the controls are declared, so a form that ignored
    // SetTabOrder would not pass.
    const std::vector<platform::Control*> order{&form.List1,  &form.Check1, &form.HScroll1,
                                                &form.Combo1, &form.Dir1,   &form.cmdOK,
                                                &form.Drive1, &form.File1,  &form.Text1};
    platform::SetTabOrder(order);
    form.Show();
    form.List1.SetFocus();
    const testing_support::TabWalk walk =
        testing_support::tabThrough(form, order, int(order.size()));
    // The stops expected are those that follow List1, at index 0, which has the focus at the
    // start.
    EXPECT_EQ(walk.stops, testing_support::stopsAfter(order, 0));
    // Reaching a control is not enough: a stop where the focus could not be seen would be listed
    // here.
    EXPECT_EQ(walk.unseen, std::vector<int>{}) << "stops where the focus did not show";
    form.Unload();
}

TEST_F(Kinds, TabFollowsTheTabOrderPastHiddenAndDisabledControls) {
    frmKinds form(temp.machine());
    platform::SetTabOrder({&form.List1, &form.Check1, &form.HScroll1, &form.Combo1, &form.Dir1,
                           &form.cmdOK, &form.Drive1, &form.File1});
    form.Show();
    // Hidden and disabled after the order was set, so Tab must look at their state when it is
    // pressed.
    form.Check1.setVisible(false);
    form.Combo1.setEnabled(false);
    form.List1.SetFocus();
    std::vector<bool> focus;
    // The order given above without List1, where the walk starts, and without Check1 and Combo1.
    const std::vector<platform::Control*> expected{&form.HScroll1, &form.Dir1, &form.cmdOK,
                                                   &form.Drive1, &form.File1};
    for (platform::Control* next : expected) {
        test::pressKey(form, platform::key::Tab);
        // Results are collected and compared at the end, so a failure shows the whole walk and not
        // just its first wrong stop.
        focus.push_back(next->HasFocus());
    }
    EXPECT_EQ(focus, std::vector<bool>(expected.size(), true));
    form.Unload();
}

} // namespace
