#pragma once

#include "platform/forms/control.h"

#include <string>

namespace platform {

class Machine;

// The picture box control: shows a BMP or WMF picture, and holds other controls (a label over
// the picture). BMP files of every kind are read by the program's own bitmap reader; WMF files
// are played by its own metafile player onto the box's back colour (white unless set), on a
// worker thread: the box takes the picture's size at once, answers input while it draws, and
// shows nothing of itself or of the controls it holds (the colour behind it shows) until the
// picture is drawn. Loading another picture, clearing the box or its end drop a drawing. Each file
// opened is logged on ssnuvok.media, as {"event":"open","file":…,"kind":"bmp|wmf","width":…,
// "height":…}, or {"event":"fail","file":…,"code":…}; and when a newly opened picture first
// reaches the screen, {"event":"shown","file":…,"t":seconds of the steady clock}.
//
// Pointer movement over the box and over the controls it holds is the box's, in its own
// coordinates; it does not pass on to the form.
class PictureBox : public Control {
public:
    // Files are opened on `machine`.
    PictureBox(ControlParent parent, const Rect& place, const Machine& machine);
    ~PictureBox() override;

    // Loads a picture, as LoadPicture did. Fails with 53 for a missing file (76 and 68 for a
    // folder or drive on the way), 321 for one that is no picture the box can read, 7 for a
    // bitmap too large to hold (told from its header, before the file is read); the picture
    // shown before then stays. Trailing blanks of the name are not part of it. An empty path
    // clears the picture.
    void setPicture(const std::string& dosPath);
    const std::string& Picture() const { return path_; }

    // On, the box takes its picture's natural size when one is loaded: a BMP's pixels, a
    // placeable WMF's bounding box at its units per inch, a plain WMF's window extent at 96 to
    // the inch (shrunk to fit the screen, its aspect kept, where it is larger). Off (the
    // default), the picture keeps its natural size in the box's top left corner.
    void setAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }
    void setBorder(bool single);

    // The inside of the box, in the form's units, in the box's own coordinates.
    int ScaleLeft() const { return 0; }
    int ScaleTop() const { return 0; }
    int ScaleWidth() const;
    int ScaleHeight() const;

    struct View;

private:
    View& view();
    const View& view() const;

    const Machine& machine_;
    std::string path_;
    bool autoSize_ = false;
};

} // namespace platform
