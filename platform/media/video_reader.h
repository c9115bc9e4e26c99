#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class Machine;

// What an AVI file says about itself.
struct VideoInfo {
    int width = 0;
    int height = 0;
    int frameCount = 0;   // as the file's header counts them; 0 when it does not
    double frameRate = 0; // pictures a second at normal speed
    std::string codec;    // FFmpeg's name of the picture's codec
    // The sound track: FFmpeg's name of its codec, empty when the file has none.
    std::string audioCodec;
    int audioRate = 0;
    int audioChannels = 0;
};

// Reads the pictures of an AVI file one after the other through FFmpeg (every codec it has: the
// Video for Windows ones and today's), and turns the last one into pixels at any size. Pictures
// are numbered in the order they are shown, by their time in the file, from 0 (also where a
// codec with B-frames hands the first one out late). A file that breaks off, or a picture that does
// not decode, ends the pictures there: what came before is the video.
class VideoReader {
public:
    // 53 for a missing file (76, 68 on the way), 321 for anything that is no AVI file whose
    // first picture FFmpeg decodes. `dosPath` may end in blanks, which are not part of the name.
    VideoReader(const Machine& machine, const std::string& dosPath);
    // The same for a file of the host; its path is then the host path.
    explicit VideoReader(const std::filesystem::path& hostFile);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    const VideoInfo& info() const { return info_; }
    const std::string& path() const { return path_; }
    const std::filesystem::path& hostPath() const { return host_; }

    // Decodes the next picture; false at the end of the pictures.
    bool next();
    // The number of the picture decoded last.
    int frame() const { return frame_; }
    // Once next() has given false: one past the last picture, and whether the file broke off
    // (a damaged or missing part) rather than ended.
    int endFrame() const { return endFrame_; }
    bool brokenOff() const { return brokenOff_; }
    // Goes to a picture: next() then gives the first one at or after it. Going back to the start
    // opens the file again; when that fails (the file has gone: 53, or is no video any more:
    // 321) the failure comes out of here and next() gives no picture until a seek succeeds.
    void seek(int frame);

    // Turns the picture decoded last into 0xFFRRGGBB pixels of the given size, `stride` bytes a
    // row, scaled smoothly when the size is not its own. False when there is none.
    bool convert(std::uint8_t* pixels, int stride, int width, int height);

    struct State;

private:
    void open();
    void reopen();
    std::unique_ptr<State> openState() const;
    bool decodeNext();
    static bool convertInto(State& s, std::uint8_t* pixels, int stride, int width, int height);

    std::string path_;
    std::filesystem::path host_;
    VideoInfo info_;
    std::unique_ptr<State> state_;
    int frame_ = -1;
    int endFrame_ = 0;
    bool brokenOff_ = false;
    bool pending_ = false; // the first picture, decoded at open, is still to be handed out
    int skipBelow_ = 0;
    std::int64_t lag_ = 0; // how far the first picture's time lies behind its number, 0
};

} // namespace platform
