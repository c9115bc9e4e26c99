/*
 * Runs the setup dialog, whose controls edit the settings record in Program directly. Form_Load
 * copies the stored values into the controls, and from then on the event handlers write each
 * change back at once, so "OK" and "Cancel" differ mainly in the answer that ShowSetup returns.
 * Choosing a type sets the file pattern, then the drive, then the folder; the folder's change
 * handler moves the file list, and picking a file there stores folder and name together. While the
 * dialog is loaded, Program points at its status box and file list for the option dialogs.
 */
#include "setup/frm_setup.h"

#include "platform/dos/machine.h"
#include "platform/dos/text_encoding.h"
#include "platform/forms/tab_order.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "program/failure_rules.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <array>
#include <utility>

#ifndef SSNUVOK_VERSION
// The build may define the version; this fallback lets the text in Label4_DblClick compile without
// it.
#define SSNUVOK_VERSION ""
#endif

namespace ssnuvok {

namespace {

using platform::Color;

constexpr Color LightCyan = Color::rgb(192, 255, 255);
constexpr Color DarkBlue = Color::rgb(0, 0, 192);
constexpr Color White = Color::rgb(255, 255, 255);
constexpr Color Black = Color::rgb(0, 0, 0);

const platform::Font TitleFont{"MS Sans Serif", 9.75f, true};

// The entry is what List1 shows, the word is what Animtype stores and the other methods compare,
// and the patterns go to File1. A List1 index is used directly as an index into the table below,
// and Form_Load and List1_Click also use the positions 0, 1 and 2 as plain numbers, so a new order
// has to be carried over there.
struct ContentType {
    const char* entry;
    const char* word;
    const char* patterns;
};

// The entries of List1, in order, with the type word they stand for and the files they list.
constexpr std::array<ContentType, 3> ContentTypes{{
    {"Autodesk Animation (*.FLI;*.FLC)", "Autodesk", "*.fli;*.flc"},
    {"Video For Windows (*.AVI)", "VidForWin", "*.avi"},
    {"Image Display (*.BMP;*.WMF)", "Bitmap", "*.bmp;*.wmf"},
}};

// Stored as the text itself and matched as exact text in Form_Load, so a stored "11" selects
// nothing.
constexpr std::array<const char*, 12> LoopCounts{"1", "2", "3", "4",  "5",  "6",
                                                 "7", "8", "9", "10", "15", "20"};

// The fade list's entries in seconds and the milliseconds they store.
constexpr std::array<std::pair<const char*, const char*>, 5> FadeTimes{{
    {".25", "250"},
    {".50", "500"},
    {".75", "750"},
    {"1", "1000"},
    {"2", "2000"},
}};

} // namespace

// Each control takes its parent and a rectangle relative to that parent. Members are built in the
// order the class declares them, not the order written here, so a parent has to be declared before
// its children. The blanks inside captions such as "Loop          times" leave room for the list
// or text box laid over them. In Frame3D8 the options of the three types share the same area, and
// ShowOptionSet decides which of them are visible.
frmSetup::frmSetup(Program& program)
    : Form("frmSetup"), Panel3D1(*this, {0, 0, 4560, 7125}, "Nuvok Animation Setup"),
      Label5(Panel3D1, {810, 90, 3015, 240}, "Nuvok Animation Setup"),
      Frame3D1(Panel3D1, {180, 360, 4155, 780}), List1(Frame3D1, {90, 90, 3930, 615}),
      Frame3D4(Panel3D1, {180, 1215, 4155, 2085}),
      Drive1(Frame3D4, {90, 90, 2130, 315}, program.machine),
      Dir1(Frame3D4, {90, 405, 2130, 1605}, program.machine),
      Label1(Frame3D4, {2250, 90, 1770, 285}),
      File1(Frame3D4, {2250, 405, 1770, 1590}, program.machine, "*.vdo;*.fli;*.flc"),
      Frame3D8(Panel3D1, {180, 3375, 4170, 735}),
      Check3D8(Frame3D8, {135, 90, 2460, 195}, "Show all Fli's in directory"),
      Check3D2(Frame3D8, {2745, 90, 1320, 195}, "Full screen"),
      Panel3D5(Frame3D8, {135, 405, 1545, 240}, "Loop          times"),
      Combo1(Frame3D8, {585, 360, 555, 300}),
      Check3D1(Frame3D8, {1845, 405, 2220, 240}, "Fade             seconds"),
      Combo2(Frame3D8, {2565, 360, 690, 300}),
      Check3D3(Frame3D8, {270, 225, 2985, 240}, "       Scale .Avi file by          %"),
      Text1(Frame3D8, {2550, 180, 435, 285}),
      Check3D6(Frame3D8, {270, 75, 2670, 240}, "   Show all files in directory"),
      Check3D5(Frame3D8, {270, 360, 1665, 240}, "  Text Overlay"),
      Check3D7(Frame3D8, {1980, 360, 1095, 240}, "Multiple"),
      cmdSetText(Frame3D8, {3150, 315, 870, 285}, "Set Text"),
      Panel3D11(Panel3D1, {180, 4185, 4170, 495}, " WAV Playback"),
      Check3D4(Panel3D11, {1665, 90, 1065, 285}, "Enabled"),
      cmdSetSound(Panel3D11, {3105, 90, 900, 285}, "Select"),
      Frame3D6(Panel3D1, {180, 4770, 2100, 735}, "Password Protect"),
      ChkPwdEnabled(Frame3D6, {150, 315, 1140, 240}, "Enabled"),
      cmdSetPwd(Frame3D6, {1200, 315, 690, 270}, "Set"),
      Frame3D2(Panel3D1, {2340, 4770, 2025, 735}, "Speed"), Label3(Frame3D2, {750, 105, 525, 180}),
      Label2(Frame3D2, {1305, 105, 360, 180}, "FPS"), HScroll2(Frame3D2, {90, 360, 1815, 240}),
      Panel3D2(Panel3D1, {180, 5625, 1095, 510}), cmdOK(Panel3D2, {90, 90, 900, 330}, "OK"),
      Panel3D3(Panel3D1, {1710, 5625, 1095, 510}), CmdShow(Panel3D3, {90, 90, 900, 345}, "Show"),
      Panel3D4(Panel3D1, {3285, 5625, 1095, 510}),
      CmdCancel(Panel3D4, {90, 90, 915, 330}, "Cancel"), Label4(Panel3D1, {90, 6210, 4380, 825}),
      program(program) {
    // No title bar: the dialog is left only through its own buttons.
    setBorderStyle(platform::BorderStyle::FixedSingle);
    setControlBox(false);
    setWidth(4575);
    setHeight(7125);

    Panel3D1.setFont(TitleFont);
    Label5.setFont(TitleFont);
    Label5.setForeColor(DarkBlue);
    Label5.setAlignment(platform::Alignment::Center);
    // The frames are set into the dialog's panel; the flat loop label only carries its words.
    for (platform::Panel3D* frame : {&Frame3D1, &Frame3D4, &Frame3D8, &Panel3D11, &Frame3D6,
                                     &Frame3D2, &Panel3D2, &Panel3D3, &Panel3D4}) {
        frame->setBevelOuter(platform::Bevel::Inset);
        frame->setBorderWidth(0);
    }
    Panel3D11.setAlignment(platform::CaptionAlignment::LeftMiddle);
    Frame3D6.setAlignment(platform::CaptionAlignment::CenterTop);
    Frame3D2.setAlignment(platform::CaptionAlignment::LeftTop);
    Panel3D5.setBevelOuter(platform::Bevel::None);
    Panel3D5.setBorderWidth(0);
    Panel3D5.setAlignment(platform::CaptionAlignment::LeftMiddle);

    Drive1.setBackColor(LightCyan);
    Label1.setBorderStyle(platform::BorderStyle::FixedSingle);
    Label1.setBackColor(LightCyan);
    File1.setBackColor(White);
    Label3.setBackColor(LightCyan);
    Label2.setBackColor(LightCyan);
    Label4.setBorderStyle(platform::BorderStyle::FixedSingle);
    Label4.setBackColor(LightCyan);
    Label4.setForeColor(Black);
    Label4.setShrinkToFit(true); // every help text shows whole

    // As in every dialog of the desktop, Enter is "OK" and Escape "Cancel".
    cmdOK.setDefault(true);
    CmdCancel.setCancel(true);

    // The lowest value of 1 matters beyond the bar: a Playspeed of "0" would make ComputeIntervals
    // fail with DivisionByZero.
    HScroll2.setMin(1);
    HScroll2.setMax(60);
    HScroll2.setSmallChange(1);
    HScroll2.setLargeChange(3);
    // No change handler is attached yet, so this starting value cannot overwrite the stored
    // Playspeed.
    HScroll2.setValue(30);

    // Each dependant starts disabled, as its box starts cleared.
    for (platform::Control* dependant :
         std::initializer_list<platform::Control*>{&cmdSetText, &Check3D7, &cmdSetSound, &Combo1,
                                                   &Combo2, &Panel3D5, &Check3D1, &cmdSetPwd}) {
        dependant->setEnabled(false);
    }

    platform::SetTabOrder({&List1,      &Dir1,        &Check3D2, &HScroll2,  &ChkPwdEnabled,
                           &cmdSetPwd,  &cmdOK,       &CmdShow,  &CmdCancel, &Check3D3,
                           &Text1,      &cmdSetSound, &Check3D4, &Check3D6,  &Check3D5,
                           &cmdSetText, &Drive1,      &File1,    &Check3D7,  &Check3D8,
                           &Combo1,     &Check3D1,    &Combo2});

    // The handlers capture this, so the form has to stay at one address while they can run. They
    // are attached after the defaults above, so setting those defaults reaches none of them.
    List1.onClick = [this] { List1_Click(); };
    Drive1.onChange = [this] { Drive1_Change(); };
    Dir1.onChange = [this] { Dir1_Change(); };
    File1.onClick = [this] { File1_Click(); };
    // File1 has its own handler and no entry in the help table below, because its text depends on
    // the type chosen at that moment.
    File1.onMouseMove = [this](int button, int shift, float X, float Y) {
        File1_MouseMove(button, shift, X, Y);
    };
    Check3D8.onClick = [this] { Check3D8_Click(); };
    Check3D2.onClick = [this] { Check3D2_Click(); };
    Check3D1.onClick = [this] { Check3D1_Click(); };
    Combo1.onClick = [this] { Combo1_Click(); };
    Combo2.onClick = [this] { Combo2_Click(); };
    Check3D3.onClick = [this] { Check3D3_Click(); };
    Text1.onChange = [this] { Text1_Change(); };
    Check3D6.onClick = [this] { Check3D6_Click(); };
    Check3D5.onClick = [this] { Check3D5_Click(); };
    Check3D7.onClick = [this] { Check3D7_Click(); };
    cmdSetText.onClick = [this] { cmdSetText_Click(); };
    Check3D4.onClick = [this] { Check3D4_Click(); };
    cmdSetSound.onClick = [this] { cmdSetSound_Click(); };
    ChkPwdEnabled.onClick = [this] { ChkPwdEnabled_Click(); };
    cmdSetPwd.onClick = [this] { cmdSetPwd_Click(); };
    HScroll2.onChange = [this] { HScroll2_Change(); };
    cmdOK.onClick = [this] { cmdOK_Click(); };
    CmdShow.onClick = [this] { CmdShow_Click(); };
    CmdCancel.onClick = [this] { CmdCancel_Click(); };
    Label4.onDblClick = [this] { Label4_DblClick(); };

    // The MouseMove of each control with help puts its text into the status box, where it stays
    // until another control's replaces it.
    const std::pair<platform::Control*, const char*> help[] = {
        {&List1, "Selects the animation type to show.  \"Image Display\" swaps between all "
                 "graphics (BMP/WMF) in selected directory."},
        {&Dir1, "Sets the path to animation/image files."},
        {&Label1, "Current path and animation."},
        {&Check3D8, "Select to show all animations in the selected directory back to back."},
        {&Check3D2, "Select to run Autodesk .Fli animations full screen.  320 x 200 Fli files "
                    "only.  (If both \"full screen\" and \"show all\" are checked, mouse will NOT "
                    "end screensaver.  Use a keypress instead."},
        {&Panel3D5, "Number of times to repeat before playing the next animation."},
        {&Check3D1, "Select to put a fade transition between each animation.  Only available "
                    "with full screen .FLI files on most video hardare."},
        {&Check3D3, "Select to enter a value to scale the display size of your .AVI file."},
        {&Check3D6, "Select to display all files of the selected type in the current directory."},
        {&Check3D5, "Enables/Disables text overlay."},
        {&Check3D7, "Enables multiple overlays.  If checked, each graphic you select will have "
                    "its own text, font and color. (Up to 250 separate overlays)"},
        {&cmdSetText, "Sets the overlay message and display settings."},
        {&Check3D4, "Enables Wave audio playback.  To use, an audio device must be set up in "
                    "window's \"control panel\\drivers\" configuration."},
        {&cmdSetSound, "Selects the .WAV audio file to play."},
        {&Frame3D6, "Enables Password Protection."},
        {&cmdSetPwd, "Set Password."},
        {&Frame3D2, "Playback speed in frames per second.  If \"Image Display\" is selected, swap "
                    "speed is 1/20th of shown value (1 = 20 seconds, 20 = 1 second)."},
        {&cmdOK, "Save settings and end setup."},
        {&CmdShow, "Display selected animation."},
        {&CmdCancel, "End setup without saving settings."},
    };
    for (const auto& [control, text] : help) {
        // The text is captured through an initializer because C++17 does not let a lambda capture
        // a structured binding by its plain name.
        control->onMouseMove = [this, text = std::string(text)](int, int, float, float) {
            Label4.setCaption(text);
        };
    }
}

// Clears the pointers that Form_Load published, before the controls they point at are destroyed.
// The comparison leaves them alone if they already belong to another dialog.
frmSetup::~frmSetup() {
    if (program.Label4 == &Label4) {
        program.Label4 = nullptr;
    }
    if (program.File1 == &File1) {
        program.File1 = nullptr;
    }
}

// The lists are filled before an entry is selected, and the type and folder are set before the
// captions that count files. The check boxes come last.
void frmSetup::Form_Load() {
    Settings& s = program.settings;
    program.Label4 = &Label4;
    program.File1 = &File1;
    CenterForm(*this);
    for (const ContentType& type : ContentTypes) {
        List1.AddItem(type.entry);
    }
    for (const char* count : LoopCounts) {
        Combo1.AddItem(count);
    }
    for (const auto& [seconds, ms] : FadeTimes) {
        Combo2.AddItem(seconds);
    }
    // Each step that fails, a stored value the controls cannot take, is passed over.
    SkipFailure([&] {
        for (int i = 0; i < Combo1.ListCount(); ++i) {
            // A stored count that is not in the list leaves Combo1 without a selection, and
            // LoopEachFli keeps its text.
            if (Combo1.List(i) == s.LoopEachFli) {
                Combo1.setListIndex(i);
            }
        }
    });
    SkipFailure([&] {
        for (std::size_t i = 0; i < FadeTimes.size(); ++i) {
            // The stored text is in milliseconds: "500" selects the second entry, ".50", while
            // "600" matches none.
            if (s.FliFadeSpeed == FadeTimes[i].second) {
                Combo2.setListIndex(int(i));
            }
        }
    });
    // The label shows the stored text even when the scroll bar cannot take it. With "fast" stored,
    // the label reads "fast" and the bar stays at 30.
    Label3.setCaption(s.Playspeed);
    SkipFailure([&] { HScroll2.setValue(IntegerFromText(s.Playspeed)); });
    SkipFailure([&] { Text1.setText(s.ScaleAviAmt); });
    // A copy, because List1_Click writes Animtype. A word other than the three known ones enters
    // neither branch, so no entry is selected and every option stays visible.
    const std::string type = s.Animtype;
    if (type == "Autodesk" || type == "VidForWin") {
        SkipFailure([&] { List1.setListIndex(type == "Autodesk" ? 0 : 1); });
        // The first two characters of a path such as "C:\ANIM" are its drive, "C:". The drive goes
        // first because its change handler points Dir1 at the drive, which would replace a folder
        // set earlier.
        SkipFailure([&] { Drive1.setDrive(platform::firstCharacters(s.Videodir, 2)); });
        SkipFailure([&] { Dir1.setPath(s.Videodir); });
        Label1.setCaption("Video: " + s.Vdofile);
        ShowOptionSet(type);
    } else if (type == "Bitmap") {
        SkipFailure([&] { List1.setListIndex(2); });
        SkipFailure([&] { Drive1.setDrive(platform::firstCharacters(s.GFileDir, 2)); });
        SkipFailure([&] { Dir1.setPath(s.GFileDir); });
        // FileCount reads File1, which follows Dir1, so this caption has to come after the folder
        // has been set.
        Label1.setCaption(IsTrue(s.ShowAll) ? FileCount(" images selected.") : "Image: " + s.GFile);
        ShowOptionSet(type);
    }
    // The flags are worked out for the whole table before the first box is set, so a click handler
    // that writes settings cannot change a value still waiting to be applied. Each key is read
    // with the test for its own pair of texts.
    const std::pair<platform::Check3D*, bool> boxes[] = {
        {&Check3D6, IsTrue(s.ShowAll)},
        {&Check3D5, IsTrue(s.UseOverlay)},
        {&Check3D7, IsTrue(s.MultiOverlay)},
        {&Check3D4, IsTrue(s.UseSound)},
        {&Check3D8, IsMinusOne(s.PlayAllFli)},
        {&Check3D1, IsTrue(s.FadeFli)},
        {&Check3D2, IsMinusOne(s.FullScreen)},
        {&Check3D3, IsMinusOne(s.ScaleAvi)},
        {&ChkPwdEnabled, IsMinusOne(s.PwdEnabled)},
    };
    for (const auto& [box, ticked] : boxes) {
        SkipFailure([&, box = box, ticked = ticked] { box->setValue(ticked ? 1 : 0); });
    }
    List1.SetFocus();
}

// A change of type: its word, its files, its folder, and its options. A step that fails leaves
// the lists where they were and the next step runs.
void frmSetup::List1_Click() {
    const int index = List1.ListIndex();
    // Without a selection the index is negative, and converted to std::size_t it would lie far
    // outside the table.
    if (index < 0) {
        return;
    }
    Settings& s = program.settings;
    const ContentType& type = ContentTypes[std::size_t(index)];
    s.Animtype = type.word;
    SkipFailure([&] { File1.setPattern(type.patterns); });
    // The two animation types share Videodir; pictures have a folder of their own. The reference
    // stays valid through the next steps because the drive and folder handlers leave both settings
    // alone; File1_Click is what writes them.
    const std::string& folder = index == 2 ? s.GFileDir : s.Videodir;
    SkipFailure([&] { Drive1.setDrive(platform::firstCharacters(folder, 2)); });
    SkipFailure([&] { Dir1.setPath(folder); });
    ShowOptionSet(type.word);
}

// Points Dir1 at the new drive, and Dir1's own change handler then refills File1. A failure is
// reported and ends here, so it does not travel on to the code that changed the drive.
void frmSetup::Drive1_Change() {
    platform::SetHourglass(true);
    try {
        Dir1.setPath(Drive1.Drive());
    } catch (const platform::Failure&) {
        // The pointer is the normal one again while the user reads the message.
        platform::SetHourglass(false);
        platform::MsgBox("Unable to access drive " + Drive1.Drive() +
                             " .  Please check that the drive door is closed, and the disk is OK.",
                         platform::MsgBoxIcon::None, "DRIVE ERROR");
        return;
    }
    platform::SetHourglass(false);
}

void frmSetup::Dir1_Change() {
    const Settings& s = program.settings;
    // The file list moves first, because the count shown below is taken from it.
    File1.setPath(Dir1.Path());
    if (s.Animtype == "Bitmap") {
        // With pictures, a ShowAll that is neither "True" nor "False" leaves the caption as it
        // was.
        if (IsFalse(s.ShowAll)) {
            Label1.setCaption("Image: " + s.GFile);
        } else if (IsTrue(s.ShowAll)) {
            Label1.setCaption(FileCount(" files selected."));
        }
    } else {
        Label1.setCaption("Video: " + s.Vdofile);
    }
}

// Folder and name are stored as a pair, and only when a file is picked. Browsing through drives
// and folders changes the lists but leaves the stored choice alone.
void frmSetup::File1_Click() {
    if (File1.ListIndex() < 0) {
        return;
    }
    Settings& s = program.settings;
    if (s.Animtype == "Bitmap") {
        s.GFileDir = Dir1.Path();
        s.GFile = File1.FileName();
        Label1.setCaption(IsTrue(s.ShowAll) ? FileCount(" images selected.") : "Image: " + s.GFile);
    } else {
        s.Videodir = Dir1.Path();
        // The stored name carries a trailing blank: picking LOGO.FLI stores "LOGO.FLI ". JoinPath
        // keeps it, so code that compares this setting with a plain file name has to allow for it.
        s.Vdofile = File1.FileName() + " ";
        Label1.setCaption("Video: " + s.Vdofile);
    }
}

void frmSetup::File1_MouseMove(int, int, float, float) {
    const std::string& type = program.settings.Animtype;
    if (type == "Autodesk") {
        Label4.setCaption(
            "List of available Autodesk (.FLI & FLC) animations in the selected directory.");
    } else if (type == "VidForWin") {
        Label4.setCaption(
            "List of available Video For Windows (.AVI) files in the selected directory.");
    } else if (type == "Bitmap") {
        Label4.setCaption(
            "List of available graphic images (.BMP & .WMF) in the selected directory.");
    }
}

void frmSetup::Check3D8_Click() {
    // PlayAllFli, FullScreen, ScaleAvi and PwdEnabled use the "-1" and "0" pair, the other boxes
    // "True" and "False". The pair has to match the test in Form_Load, because a "True" stored
    // here would read back as not ticked.
    program.settings.PlayAllFli = MinusOneZero(Check3D8.Value());
    const bool on = Check3D8.Value() == 1;
    // Loop count and fade matter when several animations follow each other. Clearing the box only
    // disables their controls; the stored values stay and are there again when it is ticked.
    Combo1.setEnabled(on);
    Combo2.setEnabled(on);
    Panel3D5.setEnabled(on);
    Check3D1.setEnabled(on);
}

void frmSetup::Check3D2_Click() {
    program.settings.FullScreen = MinusOneZero(Check3D2.Value());
}

void frmSetup::Check3D1_Click() {
    program.settings.FadeFli = TrueFalse(Check3D1.Value());
}

void frmSetup::Combo1_Click() {
    if (Combo1.ListIndex() >= 0) {
        program.settings.LoopEachFli = Combo1.Text();
    }
}

void frmSetup::Combo2_Click() {
    const int index = Combo2.ListIndex();
    if (index >= 0) {
        // Stores milliseconds, not the text shown: the entry "1" at index 3 stores "1000".
        program.settings.FliFadeSpeed = FadeTimes[std::size_t(index)].second;
    }
}

void frmSetup::Check3D3_Click() {
    program.settings.ScaleAvi = MinusOneZero(Check3D3.Value());
}

void frmSetup::Text1_Change() {
    // Stores the raw text at each change, so typing 75 stores "7" and then "75". No conversion to
    // a number happens here.
    program.settings.ScaleAviAmt = Text1.Text();
}

void frmSetup::Check3D6_Click() {
    Settings& s = program.settings;
    s.ShowAll = TrueFalse(Check3D6.Value());
    // ShowAll is stored for whatever type is chosen, but the caption changes for pictures alone,
    // since the other types show a single video name.
    if (s.Animtype == "Bitmap") {
        Label1.setCaption(Check3D6.Value() == 1 ? FileCount(" images selected.")
                                                : "Image: " + s.GFile);
    }
}

void frmSetup::Check3D5_Click() {
    program.settings.UseOverlay = TrueFalse(Check3D5.Value());
    // Clearing the overlay box disables "Multiple" without touching MultiOverlay, so that choice
    // survives the overlay being switched off and on.
    const bool on = Check3D5.Value() == 1;
    cmdSetText.setEnabled(on);
    Check3D7.setEnabled(on);
}

void frmSetup::Check3D7_Click() {
    program.settings.MultiOverlay = TrueFalse(Check3D7.Value());
}

void frmSetup::cmdSetText_Click() {
    // Calling an empty std::function would throw std::bad_function_call, so the entry is tested
    // first, as in the other handlers that open a window.
    if (program.windows.frmOverlay) {
        program.windows.frmOverlay(program);
    }
}

void frmSetup::Check3D4_Click() {
    program.settings.UseSound = TrueFalse(Check3D4.Value());
    cmdSetSound.setEnabled(Check3D4.Value() == 1);
}

void frmSetup::cmdSetSound_Click() {
    if (program.windows.frmSound) {
        program.windows.frmSound(program);
    }
}

void frmSetup::ChkPwdEnabled_Click() {
    // ProtectedRun tests this same setting for "-1", so the box decides whether a run asks for the
    // password.
    program.settings.PwdEnabled = MinusOneZero(ChkPwdEnabled.Value());
    cmdSetPwd.setEnabled(ChkPwdEnabled.Value() == 1);
}

void frmSetup::cmdSetPwd_Click() {
    if (program.windows.frmSetPwd) {
        program.windows.frmSetPwd(program);
    }
}

void frmSetup::HScroll2_Change() {
    program.settings.Playspeed = std::to_string(HScroll2.Value());
    Label3.setCaption(program.settings.Playspeed);
}

void frmSetup::cmdOK_Click() {
    // Written again because the bar may not have moved since loading. If "fast" was stored, the
    // bar still stands at its starting 30, and this puts "30" in place of the text that
    // ComputeIntervals would refuse.
    program.settings.Playspeed = std::to_string(HScroll2.Value());
    // Set before Unload, because ShowSetup reads it once the modal call has returned. The settings
    // are already in the record; nothing is written to disk here.
    confirmed = true;
    Unload();
}

// A preview: one run of the saver with the settings as they stand. A failure in it is reported
// as a run reports it, and the dialog, with every unsaved change, is back afterwards.
void frmSetup::CmdShow_Click() {
    ReportFailure([&] {
        if (program.windows.RunSaver) {
            program.windows.RunSaver(program);
        }
    });
    // Outside ReportFailure, so the dialog is shown again after a preview that failed as well as
    // after one that ran through.
    Show();
}

void frmSetup::CmdCancel_Click() {
    // Changes made in the dialog are not taken back from the record; the false answer tells the
    // caller not to go on with them.
    confirmed = false;
    Unload();
}

void frmSetup::Label4_DblClick() {
    const std::string prefix = program.machine.prefix().string();
    platform::MsgBox(std::string("ssnuvok ") + SSNUVOK_VERSION +
                     ": FLI/FLC animations, AVI video or a slide show of BMP and WMF pictures, "
                     "with WAV sound.\r\rThe settings live in C:\\WINDOWS\\kelvo.ini of the "
                     "machine in " +
                     prefix +
                     " (drive C: is its folder drive_c).\r\rTo add content, copy files into a "
                     "folder of one of its drives, then pick the type, the folder and the file "
                     "here.");
}

// Shows the options of one type and hides the rest, which occupy the same area of the frame. An
// unknown type shows them all. Only visibility changes here: whether a control is enabled follows
// its check box, and the values of hidden controls remain stored.
void frmSetup::ShowOptionSet(const std::string& type) {
    const bool any = type != "Autodesk" && type != "VidForWin" && type != "Bitmap";
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             &Check3D8, &Check3D2, &Panel3D5, &Combo1, &Check3D1, &Combo2}) {
        control->setVisible(any || type == "Autodesk");
    }
    for (platform::Control* control :
         std::initializer_list<platform::Control*>{&Check3D3, &Text1}) {
        control->setVisible(any || type == "VidForWin");
    }
    for (platform::Control* control :
         std::initializer_list<platform::Control*>{&Check3D6, &Check3D5, &Check3D7, &cmdSetText}) {
        control->setVisible(any || type == "Bitmap");
    }
}

// Counts what File1 lists at this moment, so pattern and folder have to be set before the call.
// With 12 files listed, " images selected." gives "12 images selected."
std::string frmSetup::FileCount(const std::string& words) const {
    return std::to_string(File1.ListCount()) + words;
}

// The form lives on the stack for one showing. The answer is read after the modal loop ends and
// before the destructor clears the pointers in Program.
bool ShowSetup(Program& program) {
    frmSetup form(program);
    form.ShowModal();
    return form.Confirmed();
}

} // namespace ssnuvok
