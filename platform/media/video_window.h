#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

class Machine;

// The video window control: plays an AVI file in its own rectangle, as the media control
// interface's video window did. Setting FileName opens the file, shows its first picture's size
// at the current zoom and leaves it stopped; Command "Play" plays it from Position. Pictures
// follow each other on a steady clock at the file's rate times Speed / 1000, scaled to the
// control's size; a picture that comes late is shown late and the next keep their time. The
// file's sound track plays along through the sounds' output and leads: it is heard whole, the
// first picture comes at once and the next wait until the output tells that the sound is heard,
// and from then the pictures follow it. At the end Mode becomes "stopped", Position equals
// EndPosition and ModeChanged is raised; a file that breaks off ends at its last whole picture
// the same way.
// A file that cannot be read again for the next pass (it has gone, as on a removed medium) ends
// its pass the same way, and then going to a picture or playing fails with the file's code (53).
//
// The control shows black until it first plays. Time runs only while it can be seen. While a
// synchronous sound plays, pictures keep coming; a change of mode is then raised when the sound
// has ended. Input over the control is its own: it takes no key focus and passes no pointer
// movement on to its form. Every picture shown is logged on ssnuvok.frames as {"t":seconds of
// the steady clock,"frame":n,"file":path}, with "audio":seconds into the file of the sound heard
// at that moment while the sound track plays.
class VideoWindow : public Control {
public:
    VideoWindow(ControlParent parent, const Rect& place, const Machine& machine);
    ~VideoWindow() override;

    // Fails with 53 for a missing file, 321 for one that is no AVI file FFmpeg can play; the file
    // that was open before is then closed.
    void setFileName(const std::string& dosPath);
    std::string FileName() const;

    // Percent of the video's own size; the control takes the new size at once. The numeric
    // properties also take setting texts: a text that is no number, or a value out of range,
    // fails with 380.
    void setZoom(int percent);
    void setZoom(const std::string& text);
    int Zoom() const;
    // 1000 is normal speed.
    void setSpeed(int speed);
    void setSpeed(const std::string& text);
    int Speed() const;

    // "Play", "Pause" or "Stop", in any case. 30263 when no file is open, 30274 for any other
    // command.
    void setCommand(const std::string& command);
    // "not ready" without a file, else "stopped", "playing" or "paused".
    std::string Mode() const;
    // In pictures: the one shown, and one past the last. Setting Position goes to that picture;
    // a stopped video stays stopped there.
    int Position() const;
    void setPosition(int frame);
    int EndPosition() const;

    // Raised on every change of Mode, with the media control interface's number of the new mode.
    std::function<void(int)> onModeChanged;

    struct Playback;

private:
    Playback& playback();
    const Playback& playback() const;
};

} // namespace platform
