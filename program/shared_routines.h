#pragma once

#include <string>

namespace platform {
class Form;
}

namespace ssnuvok {

struct Program;

// The message the user sees for a failure code.
std::string ErrorText(int code);
// Shows that message in a modal box with the exclamation icon and the program's title.
void ShowErrorText(int code);

// Puts a window in the middle of the screen, never above or left of its edge; a minimised or
// maximised window stays where it is.
void CenterForm(platform::Form& form);

// FrameDelay and SlideDelay from Playspeed: 13 for a speed that is no number, 11 for "0",
// 6 for one beyond a 16-bit integer.
void ComputeIntervals(Program& program);

// A folder and a file name joined with "\" unless the folder already ends in one. Blanks at
// the end of the name (Vdofile and GFile carry one) stay: the machine drops them where the file
// is opened.
std::string JoinPath(const std::string& folder, const std::string& name);

// Plays CurrentSoundFile of SoundPath to its end.
void PlayCurrentSound(Program& program);

// A text taken as a 16-bit integer, as the run time converted it: blanks around it allowed, a
// fraction rounded to the nearest integer with halves to the even one. 13 when it is no number,
// 6 when it is out of range.
int IntegerFromText(const std::string& text);

// A text taken as a number, as the run time converted it for a numeric property: blanks around
// it allowed, "&H" and "&O" forms too. 13 when it is no number.
double NumberFromText(const std::string& text);

} // namespace ssnuvok
