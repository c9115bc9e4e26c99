// ssnuvok_make_demo <prefix folder>: lays the built-in demo into the emulated machine in that
// prefix: two animations and a chime in C:\DEMO, and settings that play them; with --slides, also
// pictures in C:\SLIDES and settings that show them; with --video, also a video with its own
// sound, and settings that play it. A machine that holds settings already keeps them unless
// --replace is given, and then as backups beside the new ones.

#include "demo/animations.h"
#include "demo/chime.h"
#include "demo/lava.h"
#include "demo/slides.h"
#include "fixtures/flic_writer.h"
#include "fixtures/wav_writer.h"
#include "platform/dos/machine.h"
#include "store/demo_settings.h"
#include "store/overlay_table.h"
#include "store/settings.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const Usage =
    "usage: ssnuvok_make_demo PREFIX [--slides | --video] [--password-stdin] [--replace]\n"
    "Lays the built-in demo into the machine in the folder PREFIX (made when missing), with\n"
    "settings that play it: two animations with a chime, or with --slides a slide show of\n"
    "pictures, or with --video a video with its own sound.\n"
    "  --slides          show the slide show of pictures instead of the animations\n"
    "  --video           play the demo's video instead of the animations\n"
    "  --password-stdin  protect the run with the password on the first line of standard input\n"
    "  --replace         lay the demo over the machine's settings, keeping them as kelvo.ini.bak\n"
    "                    and NUVOKTXT.OVR.bak\n"
    "  --help            show this and end\n";

struct Options {
    std::string prefix;
    bool protect = false;
    bool slideShow = false;
    bool video = false;
    bool replace = false;
    bool help = false;
};

// The options in any order around the one prefix; nothing when the command line makes no sense.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    bool prefixGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            o.help = true;
        } else if (word == "--password-stdin") {
            o.protect = true;
        } else if (word == "--slides") {
            o.slideShow = true;
        } else if (word == "--video") {
            o.video = true;
        } else if (word == "--replace") {
            o.replace = true;
        } else if (word.starts_with("-") || prefixGiven || word.empty()) {
            return std::nullopt;
        } else {
            o.prefix = word;
            prefixGiven = true;
        }
    }
    if (o.help) {
        return o;
    }
    if (!prefixGiven || (o.slideShow && o.video)) {
        return std::nullopt;
    }
    return o;
}

// Writes a file whole: into a new file beside it, then renamed over the old one.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    fs::rename(temporary, path);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

// The configuration files the machine holds now, found without regard to case.
std::vector<fs::path> configurationFiles(const platform::Machine& machine) {
    std::vector<fs::path> found;
    for (const std::string& dos : {ssnuvok::SettingsPath("C:"), ssnuvok::OverlayPath("C:")}) {
        try {
            found.push_back(machine.hostPath(dos, platform::PathUse::ExistingFile));
        } catch (const std::exception&) {
            // not there
        }
    }
    return found;
}

// A folder of drive C:, made in lower case when missing (names are found without regard to
// case, so any spelling counts).
void makeFolder(const platform::Machine& machine, const std::string& name) {
    try {
        machine.hostPath("C:\\" + name, platform::PathUse::ExistingFolder);
    } catch (const std::exception&) {
        std::string lower = name;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        fs::create_directory(machine.hostPath("C:\\", platform::PathUse::ExistingFolder) / lower);
    }
}

// With a password the run is protected: only that password ends it. The video plays at twice
// its size, with the chime once at its start over its own sound. The slides come one after the
// other, each with its own text in the middle of it.
void saveSettings(const platform::Machine& machine, const Options& options,
                  const std::optional<std::string>& password,
                  const std::vector<demo::Slide>& slides) {
    ssnuvok::Settings s = ssnuvok::DemoSettings("C:\\DEMO", "C:\\SLIDES");
    if (options.video) {
        s.Animtype = "VidForWin";
        s.Vdofile = "lava.avi ";
        s.Playspeed = "20";
        s.ScaleAvi = "-1";
        s.SoundRepeat = "False";
    }
    if (password) {
        s.PwdEnabled = "-1";
        s.SetPassword(*password);
    }
    ssnuvok::OverlayTable overlays;
    if (options.slideShow) {
        s.Animtype = "Bitmap";
        s.GFile = slides.front().name;
        s.Playspeed = "10"; // two seconds a picture
        s.UseOverlay = "True";
        s.MultiOverlay = "True";
        s.CenterText = "True";
        for (std::size_t c = 0; c < slides.size(); ++c) {
            const demo::Overlay& o = slides[c].overlay;
            const int column = static_cast<int>(c);
            overlays(ssnuvok::OverlayTable::Text, column) = o.text;
            overlays(ssnuvok::OverlayTable::FontName, column) = o.font;
            overlays(ssnuvok::OverlayTable::Color, column) = o.colour;
            overlays(ssnuvok::OverlayTable::Size, column) = o.size;
        }
    }
    ssnuvok::SaveSettings(s, overlays, machine, "C:");
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    std::string step = "opening the machine";
    try {
        platform::Machine machine(options.prefix);
        step = "keeping the settings";
        const std::vector<fs::path> kept = configurationFiles(machine);
        if (!kept.empty() && !options.replace) {
            std::fprintf(stderr,
                         "ssnuvok_make_demo: %s holds settings already (%s); --replace lays the "
                         "demo over them and keeps them as .bak files\n",
                         options.prefix.c_str(), kept.front().filename().c_str());
            return 1;
        }
        // Read from standard input, so that the password shows in no process list.
        std::optional<std::string> password;
        if (options.protect) {
            password.emplace();
            std::getline(std::cin, *password);
            if (!password->empty() && password->back() == '\r') {
                password->pop_back();
            }
        }
        for (const fs::path& file : kept) {
            step = "keeping " + file.filename().string();
            fs::path backup = file;
            backup += ".bak";
            writeFile(backup, readFile(file));
        }
        step = "making C:\\DEMO";
        makeFolder(machine, "DEMO");
        auto file = [&](const std::string& name) {
            step = "writing C:\\DEMO\\" + name;
            return machine.hostPath("C:\\DEMO\\" + name, platform::PathUse::NewFile);
        };
        writeFile(file("aurora.flc"),
                  fixtures::writeFlic(demo::auroraFrames(), {fixtures::FlicKind::Flc, 66}));
        // 5/70 s: the nearest the format's clock comes to 15 frames a second.
        writeFile(file("orbits.fli"),
                  fixtures::writeFlic(demo::orbitsFrames(), {fixtures::FlicKind::Fli, 5}));
        writeFile(file("chime.wav"), fixtures::writeWav(demo::ChimeRate, 1, demo::chime()));
        std::vector<demo::Slide> slides;
        if (options.slideShow) {
            step = "drawing the slides";
            slides = demo::slides();
            step = "making C:\\SLIDES";
            makeFolder(machine, "SLIDES");
            for (const demo::Slide& slide : slides) {
                step = "writing C:\\SLIDES\\" + slide.name;
                writeFile(machine.hostPath("C:\\SLIDES\\" + slide.name, platform::PathUse::NewFile),
                          slide.bytes);
            }
        }
        if (options.video) {
            const fs::path lava = file("lava.avi");
            fs::path temporary = lava;
            temporary += ".new";
            demo::writeLavaVideo(temporary);
            fs::rename(temporary, lava);
        }
        step = "saving the settings";
        saveSettings(machine, options, password, slides);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ssnuvok_make_demo: %s: %s\n", step.c_str(), e.what());
        return 1;
    }
    return 0;
}
