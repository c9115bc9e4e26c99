#pragma once

#include "fixtures/flic_writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A video for the ffmpeg tool to encode: pictures of quadrants of solid colour (top left, top
// right, bottom left, bottom right), so that a point inside each tells which picture is shown
// and how true its colours came out.
struct ToolVideo {
    int width = 64;
    int height = 48;
    int rate = 10; // pictures a second
    std::vector<std::array<fixtures::Rgb, 4>> pictures;
    // The encoder and its options ("-c:v msvideo1"), as the ffmpeg tool takes them.
    std::vector<std::string> videoOptions;
    // A PCM sound track of 16-bit mono samples, when given.
    std::vector<std::int16_t> sound;
    int soundRate = 8000;
};

// Has the ffmpeg tool write the video as an AVI file; false (with its message on standard error)
// when it fails, for instance for an encoder it does not have.
bool writeAviWithTool(const ToolVideo& video, const std::filesystem::path& file);

// Whether the ffmpeg tool on this machine has an encoder.
bool toolHasEncoder(const std::string& name);

// The colour of the quadrant a point lies in.
fixtures::Rgb quadrantColour(const std::array<fixtures::Rgb, 4>& picture, int width, int height,
                             int x, int y);

} // namespace testing_support
