/*
 * Runs the dialog that edits an overlay and previews it on a label over a picture. The constructor
 * builds the controls and ties their events to the handlers; Form_Load then fills the sample from
 * the stored values. The handlers for text, font and colour ask Overlay() for a pointer to the
 * stored string, write through it and bring the sample label into line. Changes that can alter the
 * text's extent end in LayOutSample, which repeats the chosen layout. OverlayNumber must be set
 * before Overlay() is used in per-picture mode, so Form_Load reads it first.
 */
#include "dialogs/frm_overlay.h"

#include "platform/forms/file_list_box.h"
#include "platform/forms/tab_order.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"
#include "program/failure_rules.h"
#include "program/overlay_label.h"
#include "program/program.h"
#include "program/shared_routines.h"

#include <cmath>
#include <sstream>
#include <utility>

namespace ssnuvok {

namespace {

constexpr const char* NoPicture =
    "No picture file selected.  If you want to see how your overlay text will look on an image, "
    "select an image from the setup screen list box.";

constexpr const char* SampleHelp =
    "Sample of how your message will appear.  Image displayed here is the last file selected in "
    "the setup screen list.  Large *.BMP files will be clipped here, but display full screen on "
    "playback.";

// A size in points as decimal text: "24", "10.5".
std::string PointsText(float points) {
    // A stream drops trailing zeros, so 24 points gives "24", where std::to_string would give
    // "24.000000". Seven significant digits are enough for sizes such as 10.5.
    std::ostringstream text;
    text.precision(7);
    text << points;
    return text.str();
}

} // namespace

// Members are built in the order the header declares them, so each panel exists before the
// controls placed on it. The program reference is declared last and bound last; the initialisers
// before it, such as Picture1's, use the parameter of the same name.
frmOverlay::frmOverlay(Program& program)
    : Form("frmOverlay"), Panel3D4(*this, {0, 0, 6270, 5475}), CMDialog1(Panel3D4),
      Panel3D3(Panel3D4, {135, 135, 5955, 465}, "Style :                             Position :"),
      cmdFont(Panel3D3, {765, 90, 645, 285}, "Font"),
      cmdColor(Panel3D3, {1530, 90, 645, 285}, "Color"),
      Option3D1{{{Panel3D3, {3375, 90, 870, 285}, "Center"},
                 {Panel3D3, {4365, 90, 1455, 285}, "Size to Image"}}},
      Panel3D2(Panel3D4, {135, 675, 5955, 465}, "Message :"),
      Text1(Panel3D2, {1080, 90, 4785, 285}), Panel3D1(Panel3D4, {135, 1215, 5955, 3525}, "SAMPLE"),
      Picture1(Panel3D1, {90, 270, 5775, 3165}, program.machine),
      Label1(Picture1, {30, 45, 5205, 195}), Panel3D5(Panel3D4, {2610, 4815, 1065, 540}),
      cmdOk(Panel3D5, {75, 75, 915, 390}, "OK"), program(program) {
    setCaption("Overlay Text");
    setBorderStyle(platform::BorderStyle::FixedSingle);
    setControlBox(false);
    setWidth(6255);
    setHeight(5475);

    // The frames are set into the dialog's panel.
    for (platform::Panel3D* frame : {&Panel3D3, &Panel3D2, &Panel3D1, &Panel3D5}) {
        frame->setBevelOuter(platform::Bevel::Inset);
        frame->setBorderWidth(0);
    }
    Panel3D3.setAlignment(platform::CaptionAlignment::LeftMiddle);
    Panel3D2.setAlignment(platform::CaptionAlignment::LeftMiddle);
    Panel3D1.setAlignment(platform::CaptionAlignment::CenterTop);

    // The sample: the picture at its natural size from the top left corner, clipped to the box,
    // and the text over it as the slide show writes it, black in the label font until the
    // overlay gives it its own.
    Picture1.setBorder(true);
    StyleOverlayLabel(Label1);
    Label1.setForeColor(platform::Color::rgb(0, 0, 0));

    // The dialog has one button: Enter and Escape both close it, the edits kept.
    cmdOk.setDefault(true);
    cmdOk.setCancel(true);

    platform::SetTabOrder(
        {&Text1, &cmdOk, &cmdFont, &cmdColor, &Option3D1[0], &Option3D1[1], &Picture1});

    Text1.onChange = [this] { Text1_Change(); };
    cmdFont.onClick = [this] { cmdFont_Click(); };
    cmdColor.onClick = [this] { cmdColor_Click(); };
    for (int i = 0; i < int(Option3D1.size()); ++i) {
        // The index is captured by value, since the loop variable is gone by the time a click
        // arrives: 0 is "Center", 1 is "Size to Image".
        Option3D1[std::size_t(i)].onClick = [this, i] { Option3D1_Click(i); };
    }
    cmdOk.onClick = [this] { cmdOk_Click(); };

    const std::string optionHelp =
        "Selecting \"center\" will vertically center text on image.  \"Size to image\" will "
        "expand overlay to fit the entire image, with text starting at the top.  Text is always "
        "horizontally centered.";
    const std::pair<platform::Control*, std::string> help[] = {
        {&cmdFont, "Selects font style and size for overlay text.  Only available SCREEN fonts "
                   "will be displayed."},
        {&cmdColor, "Sets the color for overlay text."},
        {&Option3D1[0], optionHelp},
        {&Option3D1[1], optionHelp},
        {&Text1, "Enter text you want to overlay on your graphic(s).  Any length message can be "
                 "entered, but may not fit on screen.  The \"Sample\" box is only an "
                 "approximation of how your text will look."},
        // The text over the picture lets the pointer through: its help is the picture's.
        {&Picture1, SampleHelp},
        {&cmdOk, "Save changes, and return to setup screen."},
        {&Panel3D4, ""},
    };
    for (const auto& [control, text] : help) {
        // Each handler keeps its own copy of the text, because the help array ends with the
        // constructor. The empty text of Panel3D4 clears the help when the pointer moves over the
        // bare panel.
        control->onMouseMove = [this, text = text](int, int, float, float) { ShowHelp(text); };
    }
}

void frmOverlay::Form_Load() {
    const Settings& s = program.settings;
    OverlayNumber = program.File1 ? program.File1->ListIndex() : -1;
    // Up to the picture, a step that fails is passed over: a stored value the sample cannot
    // take leaves the sample's default, and the stored value as it was.
    SkipFailure([&] {
        CenterForm(*this);
        setTop(Top() - 200);
    });
    // One null test serves all four rows: null depends on the mode and the column, not on the row.
    // Each step has its own SkipFailure, so a font name that fails still lets the colour and size
    // be applied.
    if (std::string* text = Overlay(OverlayTable::Text)) {
        SkipFailure([&] { Text1.setText(*text); });
        SkipFailure([&] { Label1.setCaption(*text); });
        SkipFailure([&] { Label1.setFontName(*Overlay(OverlayTable::FontName)); });
        SkipFailure([&] { SetOverlayColor(Label1, *Overlay(OverlayTable::Color)); });
        SkipFailure([&] { SetOverlaySize(Label1, *Overlay(OverlayTable::Size)); });
    }
    Text1.SetFocus();
    SkipFailure([&] { Option3D1[IsTrue(s.CenterText) ? 0 : 1].setValue(true); });
    // With no file chosen the picture is left alone and no message appears. A Failure while
    // loading is caught here, so the dialog still opens.
    if (!s.GFile.empty()) {
        try {
            Picture1.setPicture(JoinPath(s.GFileDir, s.GFile));
        } catch (const platform::Failure&) {
            platform::MsgBox(NoPicture);
        }
    }
}

// Stores the message first, then shows it. With no overlay to edit, the sample keeps its old
// caption too.
void frmOverlay::Text1_Change() {
    std::string* text = Overlay(OverlayTable::Text);
    if (!text) {
        return;
    }
    *text = Text1.Text();
    Label1.setCaption(*text);
    LayOutSample();
}

void frmOverlay::cmdFont_Click() {
    CMDialog1.setFlags(platform::CommonDialog::ScreenFonts | platform::CommonDialog::ScalableOnly);
    // The chooser starts from the sample's font rather than the stored strings, so it also has a
    // usable start when a stored name or size was passed over at loading.
    CMDialog1.setFontName(Label1.FontName());
    CMDialog1.setFontSize(Label1.FontSize());
    if (!CMDialog1.ShowFont()) {
        return;
    }
    std::string* name = Overlay(OverlayTable::FontName);
    std::string* size = Overlay(OverlayTable::Size);
    if (!name || !size) {
        return;
    }
    *name = CMDialog1.FontName();
    *size = PointsText(CMDialog1.FontSize());
    Label1.setFontName(*name);
    SetOverlaySize(Label1, *size);
    LayOutSample();
}

void frmOverlay::cmdColor_Click() {
    std::string* color = Overlay(OverlayTable::Color);
    // The chooser opens at the overlay's colour, black when it has none.
    CMDialog1.setColor(0);
    if (color) {
        SkipFailure([&] {
            const double number = NumberFromText(*color);
            // The colour must fit in 24 bits: 16777215 (0xFFFFFF) is taken, while 16777216 or a
            // negative number leaves the chooser at black.
            if (number >= 0 && number <= 0xFFFFFF) {
                CMDialog1.setColor(int(std::lround(number)));
            }
        });
    }
    // The chooser is shown even when there is no overlay to edit; its result is then dropped.
    if (!CMDialog1.ShowColor() || !color) {
        return;
    }
    *color = std::to_string(CMDialog1.Color());
    // A colour does not change the text's extent, so no new layout is needed.
    SetOverlayColor(Label1, *color);
}

// The position is a single setting shared by all pictures, even in per-picture mode: it goes to
// the settings directly, not through Overlay().
void frmOverlay::Option3D1_Click(int Index) {
    if (Index == 0) {
        program.settings.CenterText = TrueText;
        CenterLayout();
    } else {
        program.settings.CenterText = FalseText;
        FillLayout();
    }
}

void frmOverlay::cmdOk_Click() {
    Unload();
}

void frmOverlay::CenterLayout() {
    // AutoSize is switched before the label is placed, so that centring works from the size of the
    // text.
    Label1.setAutoSize(true);
    PlaceOverlay(Label1, Picture1, true);
}

void frmOverlay::FillLayout() {
    // With AutoSize left on, the label would follow its text instead of filling the box.
    Label1.setAutoSize(false);
    PlaceOverlay(Label1, Picture1, false);
}

void frmOverlay::LayOutSample() {
    if (Option3D1[0].Value()) {
        CenterLayout();
    } else if (Option3D1[1].Value()) {
        FillLayout();
    }
}

// The mode is looked up on each call, and the pointer leads straight into the program's own data,
// so assigning through it is the saving. In per-picture mode valid columns run from 0 to Columns -
// 1; -1, for no selected file, gives null. The single overlay ignores OverlayNumber.
std::string* frmOverlay::Overlay(OverlayTable::Row row) {
    Settings& s = program.settings;
    if (IsTrue(s.MultiOverlay)) {
        if (OverlayNumber < 0 || OverlayNumber >= OverlayTable::Columns) {
            return nullptr;
        }
        return &program.overlays(row, OverlayNumber);
    }
    switch (row) {
    case OverlayTable::Text:
        return &s.OverlayText;
    case OverlayTable::FontName:
        return &s.OverlayFont;
    case OverlayTable::Color:
        return &s.OverlayColor;
    case OverlayTable::Size:
        return &s.OverlayTextSize;
    }
    return nullptr;
}

void frmOverlay::ShowHelp(const std::string& text) {
    if (program.Label4) {
        program.Label4->setCaption(text);
    }
}

void ShowOverlay(Program& program) {
    // The form can live on the stack because ShowModal returns only after closing. Each call
    // builds a new form, so the selected file is read afresh.
    frmOverlay form(program);
    form.ShowModal();
}

} // namespace ssnuvok
