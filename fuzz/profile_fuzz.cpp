// The initialization-file routines and LoadSettings on a settings file of any bytes: reading
// changes no file and gives values the rules allow, and what SaveSettings writes reads back.

#include "fuzz/fuzz_support.h"

#include "platform/dos/profile.h"
#include "platform/dos/text_encoding.h"
#include "platform/dos/text_file.h"
#include "platform/system/failure.h"
#include "store/overlay_table.h"
#include "store/settings.h"

#include <array>

namespace {

using ssnuvok::Settings;

constexpr std::array<std::string Settings::*, 27> fields = {
    &Settings::Vdofile,     &Settings::Videodir,      &Settings::GFile,
    &Settings::GFileDir,    &Settings::ShowAll,       &Settings::PlayAllFli,
    &Settings::LoopEachFli, &Settings::Playspeed,     &Settings::Animtype,
    &Settings::FadeFli,     &Settings::FliFadeSpeed,  &Settings::FullScreen,
    &Settings::ScaleAvi,    &Settings::ScaleAviAmt,   &Settings::PwdEnabled,
    &Settings::UseOverlay,  &Settings::OverlayText,   &Settings::MultiOverlay,
    &Settings::OverlayFont, &Settings::OverlayColor,  &Settings::OverlayTextSize,
    &Settings::CenterText,  &Settings::UseSound,      &Settings::SoundPath,
    &Settings::SoundName,   &Settings::PlayAllSounds, &Settings::SoundRepeat,
};

// The keys of files and folders, which are read whole.
bool readWhole(std::string Settings::*field) {
    return field == &Settings::Vdofile || field == &Settings::Videodir ||
           field == &Settings::GFile || field == &Settings::GFileDir ||
           field == &Settings::SoundPath || field == &Settings::SoundName;
}

// A value as the rules give it: text on one line, of at most 127 characters unless whole.
void checkValue(const std::string& value, bool whole = false) {
    fuzz::check(platform::isValidUtf8(value), "a value that is not UTF-8");
    fuzz::check(whole || platform::firstCharacters(value, 127) == value,
                "a value of more than 127 characters");
    fuzz::check(value.find_first_of("\r\n") == std::string::npos, "a value over two lines");
}

// Blanks at the end of a value that the cut at 127 characters left there do not come back.
std::string withoutEndBlanks(std::string value) {
    value.erase(value.find_last_not_of(" \t") + 1);
    return value;
}

int load(Settings& settings, ssnuvok::OverlayTable& overlays) {
    try {
        ssnuvok::LoadSettings(settings, overlays, fuzz::machine(), "C:");
    } catch (const platform::Failure& failure) {
        return failure.code();
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::put("windows/kelvo.ini", bytes);
    fuzz::remove("windows/NUVOKTXT.OVR");
    for (const char* section : {"ssnuvok", "Desktop", ""}) {
        for (const char* key : {"Vdofile", "PlayLength", "x", ""}) {
            checkValue(platform::GetPrivateProfileString(fuzz::machine(), section, key, "default",
                                                         "C:\\WINDOWS\\KELVO.INI"));
        }
    }

    // An older password of digits alone becomes a digest at once, which takes a tenth of a
    // second and 64 MB: such a file goes to the decoding alone, so that the fuzzer keeps its pace.
    const std::string stored = platform::GetPrivateProfileString(
        fuzz::machine(), ssnuvok::SettingsSection, "PlayLength", "", "C:\\WINDOWS\\KELVO.INI");
    if (!stored.empty() && stored.find_first_not_of("0123456789") == std::string::npos) {
        checkValue(ssnuvok::DecodeOlderPassword(stored));
        return -1;
    }

    Settings loaded;
    ssnuvok::OverlayTable overlays;
    const int code = load(loaded, overlays);
    if (code == platform::code::OutOfMemory && bytes.size() > platform::MaxTextFileBytes) {
        return 0; // refused, as a file of that size is
    }
    fuzz::check(code == platform::code::FileNotFound, "a failure other than the missing overlays");
    fuzz::check(fuzz::contents("windows/kelvo.ini") == bytes, "reading changed the file");
    fuzz::check(loaded.Vdofile.ends_with(' ') && loaded.GFile.ends_with(' '),
                "a file name without its blank");
    for (auto field : fields) {
        const bool named = field == &Settings::Vdofile || field == &Settings::GFile;
        const std::string& value = loaded.*field;
        checkValue(named ? value.substr(0, value.size() - 1) : value, readWhole(field));
    }

    try {
        ssnuvok::SaveSettings(loaded, overlays, fuzz::machine(), "C:");
    } catch (const platform::Failure& failure) {
        fuzz::broken("the settings could not be saved: " + std::to_string(failure.code()));
    }
    Settings again;
    fuzz::check(load(again, overlays) == 0, "what was saved does not load");
    for (auto field : fields) {
        fuzz::check(withoutEndBlanks(again.*field) == withoutEndBlanks(loaded.*field),
                    "a value does not read back as it was written");
    }
    fuzz::check(again.PasswordDigest() == loaded.PasswordDigest(),
                "the password does not read back");
    return 0;
}

SSNUVOK_FUZZ_SEEDS(profileSeeds) {
    return {
        {"saved.ini", "[ssnuvok]\r\nGFile= \r\nGFileDir=C:\\PICS\r\nShowAll=True\r\n"
                      "PlayAllFli=-1\r\nLoopEachFli=3\r\nVdofile=anim.flc \r\nVideodir=C:\\ANIM\r\n"
                      "Playspeed=15\r\nAnimtype=Autodesk\r\nFadeFli=True\r\nFliFadeSpeed=500\r\n"
                      "FullScreen=-1\r\nScaleAvi=0\r\nScaleAviAmt=100\r\nPlayLength=\r\n"
                      "PwdEnabled=0\r\nUseOverlay=False\r\nOverlayText=Hello, \"world\"\r\n"
                      "MultiOverlay=False\r\nOverlayFont=Arial\r\nOverlayColor=255\r\n"
                      "OverlayTextSize=12\r\nCenterText=True\r\nUseSound=True\r\n"
                      "SoundPath=C:\\WAVES\\\r\nSoundName=ding.wav\r\nPlayAllSounds=False\r\n"
                      "SoundRepeat=True\r\n"},
        {"by-hand.ini", "; written by hand\n[Desktop]\nWallpaper=waves.bmp\n\n[SSNUVOK]\n"
                        "  playspeed =  12 \nExtra=kept\n[After]\nX=1\n"},
        {"digest.ini",
         "[ssnuvok]\r\nPlayLength=$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA\r\n"},
        {"older-password.ini", "[ssnuvok]\r\nPlayLength=097098099\r\n"},
        {"bom-1252.ini", "\xEF\xBB\xBF[ssnuvok]\r\nVdofile=caf\xE9.fli\r\n"},
        {"long-value.ini", "[ssnuvok]\nOverlayText=" + std::string(200, 'v') + "  w\n"},
        {"two-sections.ini", "[ssnuvok]\rAnimtype=Bitmap\r[ssnuvok]\rAnimtype=Autodesk\r"},
    };
}
