#include "store/demo_settings.h"

namespace ssnuvok {

Settings DemoSettings(std::string_view demoFolder, std::string_view slideFolder) {
    Settings s;
    s.Animtype = "Autodesk";
    s.Videodir = demoFolder;
    s.Vdofile = "aurora.flc "; // the program keeps one blank after the name
    s.PlayAllFli = "-1";
    s.LoopEachFli = "2";
    s.Playspeed = "15";
    s.FadeFli = "True";
    s.FliFadeSpeed = "500";
    s.FullScreen = "-1";
    s.ScaleAvi = "0";
    s.ScaleAviAmt = "200";
    s.GFileDir = slideFolder;
    s.ShowAll = "True";
    // A font, a colour and a size ready: ticking "Text Overlay" and typing a text then shows it,
    // not the loading failure of an overlay without them.
    s.UseOverlay = "False";
    s.MultiOverlay = "False";
    s.OverlayFont = "Arial";
    s.OverlayColor = "16777215";
    s.OverlayTextSize = "36";
    s.CenterText = "True";
    s.UseSound = "True";
    s.SoundPath = demoFolder;
    s.SoundName = "chime.wav";
    s.PlayAllSounds = "False";
    s.SoundRepeat = "True";
    s.PwdEnabled = "0";
    return s;
}

} // namespace ssnuvok
