#pragma once

#include <string>
#include <vector>

// The demo's slide show: pictures drawn by code, bitmaps and metafiles, each with a text of its
// own to be written over it.
namespace demo {

// A text over a picture, as the overlay table holds it: the text, a font name, a colour number
// (0xBBGGRR written in decimal) and a size in points.
struct Overlay {
    std::string text, font, colour, size;
};

struct Slide {
    std::string name;  // the file's name in the slide folder
    std::string bytes; // the whole BMP or WMF file
    Overlay overlay;
};

// Every slide, in name order: the order of the show and of the overlay table.
std::vector<Slide> slides();

// The pictures, one file each.
std::string chartWmf(); // slide_chart.cpp
std::string duskBmp();  // slide_dusk.cpp
std::string houseWmf(); // slide_house.cpp
std::string peaksBmp(); // slide_peaks.cpp

} // namespace demo
