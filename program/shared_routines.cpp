/*
 * Holds the helpers that the windows and the run share: failure codes become messages, texts from
 * the settings become numbers, paths are joined, a window is centred and a sound is played. The
 * text conversions report bad input by throwing platform::Failure, while PlayCurrentSound catches
 * such failures and shows them through ErrorText. NumberFromText and IntegerFromText rest on one
 * parser, and ComputeIntervals uses the integer form to derive the delays kept in Program.
 */
#include "program/shared_routines.h"

#include "program/program.h"

#include "platform/dos/machine.h"
#include "platform/forms/form.h"
#include "platform/media/sound.h"
#include "platform/system/failure.h"
#include "platform/system/runtime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ssnuvok {

std::string ErrorText(int code) {
    switch (code) {
    case 30266:
        return "Error load media device driver.";
    case 30263:
        return "The device is not open or is not known.";
    case 30257:
        return "Invalid device id.";
    case 30304:
        return "Invalid filename.";
    case 30274:
        return "Action not available for this device.";
    case 53:
        return "Then selected file has been moved, or no longer exists.  Please select a new "
               "animation in the screensaver setup.";
    case 68:
        return "Could not access the selected drive.";
    case 7:
        return "Out of memory.";
    case 76:
        return "Selected directory no longer exists.";
    case 321:
        return "Then selected file has been moved, is corrupted, or no longer exists.  Please "
               "select a new animation in the screensaver setup.\r\r"
               "                   NOW  BLANKING  SCREEN";
    case 380:
        return "A parameter has not been initialized.  This usually happens the first time you "
               "run the program or choose a specific option, and values have not been set for "
               "your system.  Please set all options on this screen.";
    default:
        // A number turned to text carries a blank where a minus sign would stand.
        return "Unknown error (" + std::string(code >= 0 ? " " : "") + std::to_string(code) + ").";
    }
}

void ShowErrorText(int code) {
    platform::MsgBox(ErrorText(code), platform::MsgBoxIcon::Exclamation);
}

void CenterForm(platform::Form& form) {
    const int top = (platform::ScreenHeightTwips() - form.Height()) / 2;
    const int left = (platform::ScreenWidthTwips() - form.Width()) / 2;
    if (form.windowState() != platform::WindowState::Normal) {
        return;
    }
    // A form taller than the screen gives a negative value, for example (6000 - 7125) / 2 = -562,
    // and goes to 0 instead.
    form.setTop(top < 0 ? 0 : top);
    form.setLeft(left < 0 ? 0 : left);
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

[[noreturn]] void notANumber() {
    throw platform::Failure(platform::code::TypeMismatch);
}

// "&H1F", "&O17": the run time's hexadecimal and octal forms.
double radixNumber(const std::string& digits, int radix) {
    if (digits.empty() || digits.size() > 11) {
        notANumber();
    }
    long value = 0;
    for (const char c : digits) {
        // 99 marks a character that is no digit at all, so the radix test below refuses it
        // together with digits too large for the base, such as 8 in an octal text.
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c))
                          ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                          : 99;
        if (d >= radix) {
            notANumber();
        }
        value = value * radix + d;
    }
    // Four hexadecimal digits are a 16-bit pattern: &HFFFF is -1.
    if (digits.size() <= (radix == 16 ? 4u : 6u) && value <= 0xFFFF && value > 0x7FFF) {
        // &HFFFF is 65535 - 65536 = -1, and so is &O177777 with its six octal digits. &H0FFFF has
        // five digits, skips this step and stays 65535.
        value -= 0x10000;
    }
    return double(value);
}

// Walks the text by hand and gives strtod a checked copy, because strtod alone would stop quietly
// at the x of "12x" and would accept words such as "inf".
double numberFromText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const std::string t = text.substr(begin, end - begin);
    if (t.empty()) {
        notANumber();
    }
    // A bare "&H" is too short for this branch and fails further down, where "&" is no digit, with
    // the same TypeMismatch.
    if (t.size() > 2 && t[0] == '&') {
        const char kind = char(std::toupper(static_cast<unsigned char>(t[1])));
        if (kind == 'H')
            return radixNumber(t.substr(2), 16);
        if (kind == 'O')
            return radixNumber(t.substr(2), 8);
        notANumber();
    }
    std::size_t i = 0;
    std::string plain;
    if (t[i] == '+' || t[i] == '-')
        plain += t[i++];
    // Shared by both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    bool digits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        plain += t[i++];
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        plain += t[i++];
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            plain += t[i++];
            digits = true;
        }
    }
    if (!digits) {
        notANumber();
    }
    if (i < t.size() && std::strchr("eEdD", t[i])) {
        // strtod knows no D exponent, so each of the four letters becomes "e": "1.5D2" is read as
        // 1.5e2, which is 150.
        plain += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            plain += t[i++];
        bool exponent = false;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            plain += t[i++];
            exponent = true;
        }
        if (!exponent) {
            notANumber();
        }
    }
    if (i != t.size()) {
        notANumber();
    }
    return std::strtod(plain.c_str(), nullptr);
}

} // namespace

double NumberFromText(const std::string& text) {
    return numberFromText(text);
}

int IntegerFromText(const std::string& text) {
    // nearbyint rounds halves to the even neighbour, as the run time did.
    const double rounded = std::nearbyint(numberFromText(text));
    // The range is tested after rounding: 32767.4 passes as 32767, while 32767.5 rounds to 32768
    // and overflows. A text like "1e999" becomes infinity in strtod and ends here too, before the
    // cast to int, which would be undefined for it.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        throw platform::Failure(platform::code::Overflow);
    }
    return int(rounded);
}

void ComputeIntervals(Program& program) {
    const int speed = IntegerFromText(program.settings.Playspeed);
    if (speed == 0) {
        throw platform::Failure(platform::code::DivisionByZero);
    }
    // A speed of 30 gives 33.33, so FrameDelay is 33 and SlideDelay 666 milliseconds. The slide
    // delay comes from the untruncated value; 20 times 33 would give 660. Both fields keep their
    // old values when the speed is refused above.
    const float perFrame = 1000.0f / float(speed);
    program.FrameDelay = int(std::trunc(perFrame));
    program.SlideDelay = int(std::trunc(perFrame * 20.0f));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') {
        return folder + name;
    }
    return folder + "\\" + name;
}

// Failures end here in a message box, so a missing or unplayable sound does not stop the caller.
void PlayCurrentSound(Program& program) {
    try {
        platform::sndPlaySound(program.machine,
                               JoinPath(program.settings.SoundPath, program.CurrentSoundFile), 0);
    } catch (const platform::Failure& failure) {
        ShowErrorText(failure.code());
    } catch (const std::bad_alloc&) {
        ShowErrorText(platform::code::OutOfMemory);
    }
}

} // namespace ssnuvok
