#pragma once

#include <string>
#include <string_view>

namespace platform {
class Machine;
}

namespace ssnuvok {

class OverlayTable;

// The one settings record: every value as text, in memory as in the settings file, named after
// its key. Yes and no are "True"/"False" for some keys and "-1"/"0" for others; an empty value is
// neither. The password is kept only as a digest and reached through its three operations.
struct Settings {
    std::string Vdofile;  // chosen animation or video, without folder, followed by one blank
    std::string Videodir; // its folder
    std::string GFile;    // chosen picture, without folder
    std::string GFileDir; // folder of the pictures
    std::string ShowAll;
    std::string PlayAllFli;
    std::string LoopEachFli;
    std::string Playspeed;
    std::string Animtype;
    std::string FadeFli;
    std::string FliFadeSpeed;
    std::string FullScreen;
    std::string ScaleAvi;
    std::string ScaleAviAmt;
    std::string PwdEnabled;
    std::string UseOverlay;
    std::string OverlayText;
    std::string MultiOverlay;
    std::string OverlayFont;
    std::string OverlayColor;
    std::string OverlayTextSize;
    std::string CenterText;
    std::string UseSound;
    std::string SoundPath;
    std::string SoundName;
    std::string PlayAllSounds;
    std::string SoundRepeat;

    // An empty text clears the password; any other replaces it by a digest with a fresh salt.
    void SetPassword(std::string_view text);
    // With a password set: whether `text` is that password, exactly. With none: `text` is empty.
    bool PasswordMatches(std::string_view text) const;
    bool HasPassword() const { return !Password.empty(); }

    // The text stored under the key "PlayLength": the digest, or empty when no password is set.
    const std::string& PasswordDigest() const { return Password; }

private:
    friend void LoadSettings(Settings&, OverlayTable&, const platform::Machine&,
                             std::string_view);

    // Takes the stored text of "PlayLength": empty for no password, a digest as it is, or the
    // older form of digits only, which is decoded and made into a digest at once.
    void SetStoredPassword(std::string_view stored);

    std::string Password; // the digest; empty when no password is set
};

// The password that an older, digits-only "PlayLength" value stands for: each whole group of
// three digits is the code (0 to 255, Windows-1252) of one character; a shorter last group is
// dropped. A value with a group above 255 was never written by the program: the whole text of
// digits is then taken as the password, so that the saver is never left unprotected.
std::string DecodeOlderPassword(std::string_view digits);

// Where the two files of the configuration live, from the drive the program started on.
std::string SettingsPath(std::string_view drivePrefix); // DrivePrefix + "\windows\kelvo.ini"
std::string OverlayPath(std::string_view drivePrefix);  // DrivePrefix + "\Windows\NUVOKTXT.OVR"

inline constexpr std::string_view SettingsSection = "ssnuvok";

// Fills every field from the settings file, then the overlay table from the overlay file. A
// missing settings file, folder or key gives empty values; failures of the overlay file pass to
// the caller, with the fields already read keeping their new values.
void LoadSettings(Settings& settings, OverlayTable& overlays, const platform::Machine& machine,
                  std::string_view drivePrefix);

// Writes all 28 keys to the settings file, then the overlay table to the overlay file. Each file
// is replaced whole: one that cannot be written stays as it was. The overlay file is written even
// when the settings file failed; the overlay file's failure, else the settings file's, passes to
// the caller.
void SaveSettings(const Settings& settings, const OverlayTable& overlays,
                  const platform::Machine& machine, std::string_view drivePrefix);

} // namespace ssnuvok
