#pragma once

#include "platform/forms/control.h"

#include <functional>
#include <string>

namespace platform {

class Animation;
class Machine;
namespace bench {
enum class Stage;
double presentUnpaced(Animation& animation, int frames, Stage stage);
} // namespace bench

// The animation player control: plays an FLI or FLC file in its own rectangle. Setting AnimFile
// opens the file and plays it; frames follow each other FrameDelayMs apart on a steady clock
// (0 takes the file's own speed), and after LoopCount passes (0: without end) PlaybackEnded is
// raised. With the fade switches on, a file comes up from black when it starts and goes down to
// black before PlaybackEnded, by scaling its palette. In full-screen mode a 320 x 200 file fills
// its window at the 4:3 picture of that video mode, centred between black bars.
//
// Time runs only while the control can be seen: a file opened in a form that is not shown yet
// starts at its first frame when the form appears. While a synchronous sound plays, frames keep
// coming; the end of playback then waits for the sound to end. Every frame shown is logged on
// ssnuvok.frames as {"t":seconds of the steady clock,"frame":n,"file":path}.
class Animation : public Control {
public:
    // Files are opened on `machine`.
    Animation(ControlParent parent, const Rect& place, const Machine& machine);
    ~Animation() override;

    // Fails with 53 for a missing file, 321 for one that cannot be opened or decoded; the file
    // that was open before is then closed.
    void setAnimFile(const std::string& dosPath);
    std::string AnimFile() const;
    // True starts the open file again from its first frame.
    void setPlay(bool play);

    int FrameWidth() const;
    int FrameHeight() const;
    int FrameCount() const;

    // The numeric properties take setting texts, as the form run time passed them on: a text
    // that is no number fails with 380.
    void setFrameDelayMs(int milliseconds);
    void setFrameDelayMs(const std::string& text);
    void setLoopCount(int passes);
    void setLoopCount(const std::string& text);
    void setFadeIn(int on);
    void setFadeIn(const std::string& text);
    void setFadeOut(int on);
    void setFadeOut(const std::string& text);
    void setFadeInTime(int milliseconds);
    void setFadeInTime(const std::string& text);
    void setFadeOutTime(int milliseconds);
    void setFadeOutTime(const std::string& text);
    void setFullScreenMode(bool on);

    int FrameDelayMs() const;
    int LoopCount() const;
    int FadeIn() const;
    int FadeOut() const;
    int FadeInTime() const;
    int FadeOutTime() const;
    bool FullScreenMode() const;

    // The argument carries nothing.
    std::function<void(int)> onPlaybackEnded;

    struct Playback;

private:
    friend double bench::presentUnpaced(Animation&, int, bench::Stage);
    Playback& playback();
    const Playback& playback() const;
};

} // namespace platform
