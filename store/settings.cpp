/*
 * Loads and saves the settings as named values in one section of a profile file, with the overlay
 * table in a file beside it. A table of keys ties each name to its member of Settings, and both
 * directions work from that table. The password goes its own way: it is held as a digest, and an
 * older all-digit form is turned into one on loading. Loading and saving both treat the settings
 * file first and the overlay file second.
 */
#include "store/settings.h"

#include "store/overlay_table.h"

#include "platform/dos/profile.h"
#include "platform/dos/text_encoding.h"
#include "platform/system/failure.h"
#include "platform/system/password_digest.h"

#include <algorithm>
#include <array>
#include <optional>

namespace ssnuvok {

namespace {

using Field = std::string Settings::*;

// Joins a name in the file to a member of Settings, so a new setting needs an entry in ReadOrder
// and its name in WriteOrder.
struct Key {
    std::string_view name;
    Field field; // null for the password, which has its own path
    // Files and folders are read whole: a DOS path of today's machine (a folder under Z:)
    // easily passes the 127 characters the original system read, and no file it wrote held a
    // longer one, so nothing relies on the cut.
    bool whole = false;
};

// The password is stored under this name; changing it would lose passwords already in settings
// files.
constexpr std::string_view PasswordKey = "PlayLength";

constexpr std::array<Key, 28> ReadOrder{{
    {"Vdofile", &Settings::Vdofile, true},
    {"Videodir", &Settings::Videodir, true},
    {"GFile", &Settings::GFile, true},
    {"GFileDir", &Settings::GFileDir, true},
    {"ShowAll", &Settings::ShowAll},
    {"PlayAllFli", &Settings::PlayAllFli},
    {"LoopEachFli", &Settings::LoopEachFli},
    {"Playspeed", &Settings::Playspeed},
    {"Animtype", &Settings::Animtype},
    {"FadeFli", &Settings::FadeFli},
    {"FliFadeSpeed", &Settings::FliFadeSpeed},
    {"FullScreen", &Settings::FullScreen},
    {"ScaleAvi", &Settings::ScaleAvi},
    {"ScaleAviAmt", &Settings::ScaleAviAmt},
    {PasswordKey, nullptr},
    {"PwdEnabled", &Settings::PwdEnabled},
    {"UseOverlay", &Settings::UseOverlay},
    {"OverlayText", &Settings::OverlayText},
    {"MultiOverlay", &Settings::MultiOverlay},
    {"OverlayFont", &Settings::OverlayFont},
    {"OverlayColor", &Settings::OverlayColor},
    {"OverlayTextSize", &Settings::OverlayTextSize},
    {"CenterText", &Settings::CenterText},
    {"UseSound", &Settings::UseSound},
    {"SoundPath", &Settings::SoundPath, true},
    {"SoundName", &Settings::SoundName, true},
    {"PlayAllSounds", &Settings::PlayAllSounds},
    {"SoundRepeat", &Settings::SoundRepeat},
}};

// SaveSettings writes the same keys in an order of its own.
constexpr std::array<std::string_view, 28> WriteOrder{
    "GFile",        "GFileDir",        "ShowAll",     "PlayAllFli",   "LoopEachFli",
    "Vdofile",      "Videodir",        "Playspeed",   "Animtype",     "FadeFli",
    "FliFadeSpeed", "FullScreen",      "ScaleAvi",    "ScaleAviAmt",  PasswordKey,
    "PwdEnabled",   "UseOverlay",      "OverlayText", "MultiOverlay", "OverlayFont",
    "OverlayColor", "OverlayTextSize", "CenterText",  "UseSound",     "SoundPath",
    "SoundName",    "PlayAllSounds",   "SoundRepeat",
};

// Checks at compile time that the two orders agree. An entry missing from ReadOrder would leave a
// nameless Key there, which WriteOrder does not hold, so the build stops.
constexpr bool writeOrderHoldsEveryKeyOnce() {
    for (const Key& key : ReadOrder) {
        if (std::count(WriteOrder.begin(), WriteOrder.end(), key.name) != 1) {
            return false;
        }
    }
    return true;
}
static_assert(writeOrderHoldsEveryKeyOnce());

// The name must be in ReadOrder, since the result of the search is dereferenced untested. The
// names in WriteOrder meet this.
const Key& keyNamed(std::string_view name) {
    return *std::find_if(ReadOrder.begin(), ReadOrder.end(),
                         [&](const Key& key) { return key.name == name; });
}

// True for empty text as well, so SetStoredPassword tests for empty first.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Empty text means no password and is kept as an empty string, not as the digest of one.
void Settings::SetPassword(std::string_view text) {
    Password = text.empty() ? std::string() : platform::makePasswordDigest(text);
}

// With no password set, only empty text matches.
bool Settings::PasswordMatches(std::string_view text) const {
    if (Password.empty()) {
        return text.empty();
    }
    return platform::passwordMatchesDigest(Password, text);
}

// Tells the stored forms apart by their characters: a value with any non-digit is taken as a
// digest and kept unchanged, while digits alone are the older form.
void Settings::SetStoredPassword(std::string_view stored) {
    if (stored.empty()) {
        Password.clear();
    } else if (!allDigits(stored)) {
        Password = std::string(stored);
    } else {
        // The decoded text is digested at once, so Password holds a digest after this too.
        SetPassword(DecodeOlderPassword(stored));
    }
}

// Reads three decimal digits per character: "072105" gives 72 and 105, "Hi". The caller must pass
// digits only. One or two digits left over at the end are ignored.
std::string DecodeOlderPassword(std::string_view digits) {
    std::string password;
    for (std::size_t i = 0; i + 3 <= digits.size(); i += 3) {
        const int code =
            (digits[i] - '0') * 100 + (digits[i + 1] - '0') * 10 + (digits[i + 2] - '0');
        // No character has such a code, so the digits themselves are taken as the password: "300"
        // stays "300".
        if (code > 255) {
            return std::string(digits);
        }
        // A code above 127 can become several bytes: 233 is é, two bytes in UTF-8.
        password += platform::cp1252CharToUtf8(static_cast<unsigned char>(code));
    }
    return password;
}

std::string SettingsPath(std::string_view drivePrefix) {
    return std::string(drivePrefix) + "\\windows\\kelvo.ini";
}

std::string OverlayPath(std::string_view drivePrefix) {
    return std::string(drivePrefix) + "\\Windows\\NUVOKTXT.OVR";
}

// Settings are filled one by one and the overlays come last, so a failure in the overlay file
// leaves the settings already loaded in place.
void LoadSettings(Settings& settings, OverlayTable& overlays, const platform::Machine& machine,
                  std::string_view drivePrefix) {
    const platform::ProfileFile profile =
        platform::openProfileForReading(machine, SettingsPath(drivePrefix));
    for (const Key& key : ReadOrder) {
        std::string value =
            profile.get(SettingsSection, key.name, {},
                        key.whole ? std::string::npos : platform::ProfileFile::MaxValueLength);
        if (key.field == nullptr) {
            settings.SetStoredPassword(value);
            continue;
        }
        // RunSaver counts on this blank: the last five characters of "aurora.flc " are ".flc ",
        // whose first three, ".fl", pass its test of the type.
        if (key.field == &Settings::Vdofile || key.field == &Settings::GFile) {
            value += ' ';
        }
        settings.*key.field = std::move(value);
    }
    ReadOverlayFile(overlays, machine, drivePrefix);
}

// A Failure from the settings file is held back until the overlay file has been written, so one
// bad file does not keep the other from being saved. If both fail, the caller sees the overlay
// file's failure.
void SaveSettings(const Settings& settings, const OverlayTable& overlays,
                  const platform::Machine& machine, std::string_view drivePrefix) {
    std::optional<platform::Failure> settingsFailure;
    try {
        platform::ProfileFile profile =
            platform::openProfileForWriting(machine, SettingsPath(drivePrefix));
        for (std::string_view name : WriteOrder) {
            const Key& key = keyNamed(name);
            // The password's entry has a null member pointer, which must not be followed, so its
            // digest is written instead.
            profile.set(SettingsSection, key.name,
                        key.field ? settings.*key.field : settings.PasswordDigest());
        }
        profile.save();
    } catch (const platform::Failure& failure) {
        settingsFailure = failure;
    }
    WriteOverlayFile(overlays, machine, drivePrefix);
    if (settingsFailure) {
        throw *settingsFailure;
    }
}

} // namespace ssnuvok
