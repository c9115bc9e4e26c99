#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Machine;

// One frame as an animation holds it: 8-bit palette indexes, row by row, and its 256 colours as
// 0xRRGGBB.
struct IndexedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 256> palette{};
};

// What the 128-byte header of a flic file says.
struct FlicInfo {
    bool flc = false;   // FLC (speed in ms, 8-bit palette) rather than FLI (1/70 s, 6-bit)
    int frameCount = 0; // frames of one pass, the ring frame not counted
    int width = 0;
    int height = 0;
    double delayMs = 0;     // the file's own time per frame
    bool ringFrame = false; // one frame more that leads from the last frame back to the first
};

// Reads an FLI or FLC file, frame after frame, through FFmpeg's flic decoder. The whole file is
// read at open (flic files are small), so a pass can start again without touching the disk.
// FFmpeg is lenient with broken files; the reader holds what it gets against the header, and a
// pass ends at the last frame that decoded whole.
class FlicReader {
public:
    // 53 for a missing file (76, 68 on the way), 321 for one that is no flic file (a FIFO or a
    // device in its place among them) or whose first frame does not decode, 7 for one of more
    // than a gigabyte. `dosPath` may end in blanks, which do not belong to the name.
    FlicReader(const Machine& machine, const std::string& dosPath);
    ~FlicReader();
    FlicReader(const FlicReader&) = delete;
    FlicReader& operator=(const FlicReader&) = delete;

    const FlicInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

    // Decodes the next frame of this pass into frame(), or gives false at the end of the pass:
    // after the header's count of frames, or at a frame that does not decode.
    bool next();
    // The same, with a copy of the frame into `out`.
    bool next(IndexedFrame& out);
    // The frame last decoded.
    const IndexedFrame& frame() const { return frame_; }
    // Which rows of frame(), and whether its colours, changed since clearChanges; a drawing of
    // the frame needs to redo only those.
    const std::vector<std::uint8_t>& changedRows() const { return changedRows_; }
    bool paletteChanged() const { return paletteChanged_; }
    void clearChanges();
    // How many frames of this pass have been read.
    int position() const { return position_; }
    // The next pass: through the ring frame after a whole pass, else (and once the ring frame
    // has failed to decode) from the first frame.
    void nextPass();
    // The first frame again, with a fresh decoder.
    void restart();

private:
    struct Decoder;
    struct Chunk {
        std::size_t offset;
        std::size_t size;
    };

    bool decode(const Chunk& chunk);
    std::vector<std::uint8_t> mendFrame(const Chunk& chunk) const;
    void resetDecoder();

    std::string path_;
    FlicInfo info_;
    std::vector<std::uint8_t> data_;
    std::vector<Chunk> frames_; // the frame chunks that lie whole in the file
    std::unique_ptr<Decoder> decoder_;
    IndexedFrame frame_;
    std::vector<std::uint8_t> changedRows_; // 1 for a row that changed
    bool paletteChanged_ = true;
    int position_ = 0;
    bool throughRing_ = false;
    bool ringBroken_ = false; // the ring frame did not decode: passes start from the first frame
    bool broken_ = false;
};

} // namespace platform
