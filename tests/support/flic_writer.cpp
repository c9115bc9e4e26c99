#include "tests/support/flic_writer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace fixtures {

namespace {

constexpr std::uint16_t FliMagic = 0xAF11;
constexpr std::uint16_t FlcMagic = 0xAF12;
constexpr std::uint16_t FrameMagic = 0xF1FA;
constexpr std::size_t HeaderSize = 128;
constexpr std::size_t FrameHeaderSize = 16;
constexpr std::size_t ChunkHeaderSize = 6;

enum ChunkType : std::uint16_t {
    Color256 = 4,
    WordDeltaChunk = 7,
    Color64 = 11,
    LineCompressedChunk = 12,
    Black = 13,
    ByteRun = 15,
    CopyChunk = 16,
};

using Palette = std::array<Rgb, 256>;

void put8(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
}

void put16(std::string& out, unsigned value) {
    put8(out, value);
    put8(out, value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void patch16(std::string& out, std::size_t at, unsigned value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void patch32(std::string& out, std::size_t at, std::uint32_t value) {
    patch16(out, at, value & 0xFFFF);
    patch16(out, at + 2, value >> 16);
}

// A chunk under construction: the header is reserved at once and filled in by `finish`, which
// pads the body to an even length, as readers step from chunk to chunk by the size alone.
class Chunk {
public:
    Chunk(std::string& out, std::uint16_t type) : out_(out), start_(out.size()), type_(type) {
        out_.append(ChunkHeaderSize, '\0');
    }
    void finish() {
        lastPadded = (out_.size() - start_) % 2 != 0;
        if (lastPadded) {
            put8(out_, 0);
        }
        patch32(out_, start_, static_cast<std::uint32_t>(out_.size() - start_));
        patch16(out_, start_ + 4, type_);
    }

    // Whether the chunk finished last got a pad byte: one file is written at a time.
    static inline thread_local bool lastPadded = false;

private:
    std::string& out_;
    std::size_t start_;
    std::uint16_t type_;
};

// The palette as the file stores it: FLI keeps only the top 6 bits of each component.
Palette stored(const Palette& palette, FlicKind kind) {
    Palette out = palette;
    if (kind == FlicKind::Fli) {
        for (Rgb& colour : out) {
            for (std::uint8_t& c : colour) {
                c = static_cast<std::uint8_t>(c >> 2);
            }
        }
    }
    return out;
}

// Writes the entries of `now` that differ from `before` (all of them without `before`), as
// packets of a skip and a count. A lone unchanged entry between two changed ones is written
// again rather than starting a packet, which would cost more. Returns false when nothing changed.
bool writePalette(std::string& out, const Palette& now, const Palette* before, FlicKind kind) {
    std::array<bool, 256> changed{};
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        changed[i] = before == nullptr || now[i] != (*before)[i];
        any = any || changed[i];
    }
    if (!any) {
        return false;
    }
    Chunk chunk(out, kind == FlicKind::Fli ? Color64 : Color256);
    const std::size_t countAt = out.size();
    put16(out, 0);
    int packets = 0;
    int position = 0;
    int i = 0;
    while (i < 256) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < 256 && (changed[end] || (end + 1 < 256 && changed[end + 1]))) {
            ++end;
        }
        put8(out, i - position);
        put8(out, (end - i) & 0xFF); // 0 stands for all 256
        for (int e = i; e < end; ++e) {
            for (std::uint8_t c : now[e]) {
                put8(out, c);
            }
        }
        ++packets;
        position = end;
        i = end;
    }
    patch16(out, countAt, packets);
    chunk.finish();
    return true;
}

int runLength(const std::uint8_t* row, int x, int width, int limit) {
    int n = 1;
    while (x + n < width && n < limit && row[x + n] == row[x]) {
        ++n;
    }
    return n;
}

// BRUN line: counts are signed, a positive one repeats the next byte, a negative one copies that
// many bytes. Runs shorter than 3 cost more as runs than inside a copy.
void writeByteRunLine(std::string& out, const std::uint8_t* row, int width) {
    const std::size_t countAt = out.size();
    put8(out, 0);
    int packets = 0;
    int x = 0;
    while (x < width) {
        const int run = runLength(row, x, width, 127);
        if (run >= 3) {
            put8(out, static_cast<unsigned>(run));
            put8(out, row[x]);
            x += run;
        } else {
            const int start = x;
            while (x < width && x - start < 128 && runLength(row, x, width, 3) < 3) {
                ++x;
            }
            put8(out, static_cast<unsigned>(-(x - start)));
            out.append(reinterpret_cast<const char*>(row + start), x - start);
        }
        ++packets;
    }
    // Readers go by the width; the count is only kept for those that still read it.
    out[countAt] = static_cast<char>(packets <= 255 ? packets : 0);
}

// One unit of a delta line: a byte for LC, a pair of pixels for SS2.
using Unit = std::uint16_t;

struct Packet {
    int skip = 0;  // units to pass over before this packet
    int start = 0; // first unit written
    int count = 0;
    bool run = false; // one unit repeated `count` times, else `count` units copied
};

struct DeltaRules {
    int maxSkip;    // units a skip byte reaches
    int maxCopy;    // longest copy
    int maxRun;     // longest run
    int minRun;     // the shortest run that is worth a packet of its own
    int mergeGap;   // unchanged units between changes that are cheaper rewritten than skipped
    int maxPackets; // packets a line may have
};

enum class Merge { Gaps, Whole, CopiesOnly };

// The packets that turn `before` into `now`, or nothing when the line is unchanged. The first
// way groups changes separated by short gaps and finds runs within them; a line that would need
// more packets than the format counts is coded again as one stretch, and then without runs.
std::optional<std::vector<Packet>> deltaPackets(const std::vector<Unit>& before,
                                                const std::vector<Unit>& now,
                                                const DeltaRules& rules, Merge merge) {
    const int n = static_cast<int>(now.size());
    std::vector<Packet> packets;
    int position = 0;
    int i = 0;
    while (true) {
        while (i < n && now[i] == before[i]) {
            ++i;
        }
        if (i == n) {
            break;
        }
        int end = i + 1;
        for (int next = end; next < n; ++next) {
            if (now[next] == before[next]) {
                continue;
            }
            if (merge != Merge::Gaps || next - end <= rules.mergeGap) {
                end = next + 1;
            } else {
                break;
            }
        }
        // A gap beyond a skip byte's reach is crossed by rewriting the unchanged units past it.
        int start = std::min(i, position + rules.maxSkip);
        int skip = start - position;
        while (start < end) {
            Packet p;
            p.skip = skip;
            p.start = start;
            int run = 1;
            while (start + run < end && run < rules.maxRun && now[start + run] == now[start]) {
                ++run;
            }
            if (merge != Merge::CopiesOnly && run >= rules.minRun) {
                p.run = true;
                p.count = run;
            } else {
                int x = start;
                while (x < end && x - start < rules.maxCopy) {
                    if (merge != Merge::CopiesOnly) {
                        int r = 1;
                        while (x + r < end && r < rules.minRun && now[x + r] == now[x]) {
                            ++r;
                        }
                        if (r >= rules.minRun) {
                            break;
                        }
                    }
                    ++x;
                }
                p.count = x - start;
            }
            packets.push_back(p);
            start += p.count;
            skip = 0;
        }
        position = end;
        i = end;
    }
    if (static_cast<int>(packets.size()) > rules.maxPackets) {
        return std::nullopt;
    }
    return packets;
}

std::vector<Packet> linePackets(const std::vector<Unit>& before, const std::vector<Unit>& now,
                                const DeltaRules& rules) {
    for (Merge merge : {Merge::Gaps, Merge::Whole, Merge::CopiesOnly}) {
        if (auto packets = deltaPackets(before, now, rules, merge)) {
            return *packets;
        }
    }
    throw std::invalid_argument("flic line too wide for its delta packets");
}

// LC (FLI_LC): the first changed line and the number of lines up to the last changed one, then
// for each a byte count of packets: a skip byte, and a signed size, positive to copy that many
// bytes, negative to repeat one.
void writeLineCompressed(std::string& out, const FlicFrame& before, const FlicFrame& now) {
    const int w = now.width;
    const DeltaRules rules{255, 127, 128, 3, 1, 255};
    auto row = [w](const FlicFrame& f, int y) {
        return std::vector<Unit>(f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w,
                                 f.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
    };
    std::vector<std::vector<Packet>> lines(now.height);
    int first = -1, last = -1;
    for (int y = 0; y < now.height; ++y) {
        lines[y] = linePackets(row(before, y), row(now, y), rules);
        if (!lines[y].empty()) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    Chunk chunk(out, LineCompressedChunk);
    put16(out, first);
    put16(out, last - first + 1);
    for (int y = first; y <= last; ++y) {
        const std::uint8_t* px = now.pixels.data() + static_cast<std::ptrdiff_t>(y) * w;
        put8(out, static_cast<unsigned>(lines[y].size()));
        for (const Packet& p : lines[y]) {
            put8(out, p.skip);
            if (p.run) {
                put8(out, static_cast<unsigned>(-p.count));
                put8(out, px[p.start]);
            } else {
                put8(out, p.count);
                out.append(reinterpret_cast<const char*>(px + p.start), p.count);
            }
        }
    }
    chunk.finish();
}

// SS2 (FLC_DELTA): a count of the lines that carry a packet count, then for each line, as
// needed, words that skip lines (top bits 11) and set the last pixel of an odd width (top bits
// 10), then the packet count. Packets hold a skip in bytes and a signed count of pixel pairs,
// positive to copy them, negative to repeat one pair.
void writeWordDelta(std::string& out, const FlicFrame& before, const FlicFrame& now) {
    const int w = now.width;
    const int pairs = w / 2;
    const DeltaRules rules{127, 127, 128, 2, 0, 0x3FFF};
    auto row = [&](const FlicFrame& f, int y) {
        const std::uint8_t* px = f.pixels.data() + static_cast<std::ptrdiff_t>(y) * w;
        std::vector<Unit> units(pairs);
        for (int k = 0; k < pairs; ++k) {
            units[k] = static_cast<Unit>(px[2 * k] | px[2 * k + 1] << 8);
        }
        return units;
    };
    Chunk chunk(out, WordDeltaChunk);
    const std::size_t countAt = out.size();
    put16(out, 0);
    int lineCount = 0;
    int skipped = 0;
    for (int y = 0; y < now.height; ++y) {
        const std::vector<Packet> packets = linePackets(row(before, y), row(now, y), rules);
        const std::size_t lastAt = static_cast<std::size_t>(y) * w + w - 1;
        const bool lastChanged = w % 2 != 0 && now.pixels[lastAt] != before.pixels[lastAt];
        if (packets.empty() && !lastChanged) {
            ++skipped;
            continue;
        }
        while (skipped > 0) {
            const int n = std::min(skipped, 0x4000);
            put16(out, static_cast<unsigned>(-n) & 0xFFFF);
            skipped -= n;
        }
        if (lastChanged) {
            put16(out, 0x8000 | now.pixels[lastAt]);
        }
        put16(out, static_cast<unsigned>(packets.size()));
        const std::uint8_t* px = now.pixels.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (const Packet& p : packets) {
            put8(out, 2 * p.skip);
            if (p.run) {
                put8(out, static_cast<unsigned>(-p.count));
                out.append(reinterpret_cast<const char*>(px + 2 * p.start), 2);
            } else {
                put8(out, p.count);
                out.append(reinterpret_cast<const char*>(px + 2 * p.start), 2 * p.count);
            }
        }
        ++lineCount;
    }
    patch16(out, countAt, lineCount);
    chunk.finish();
}

void writeCopy(std::string& out, const FlicFrame& frame) {
    Chunk chunk(out, CopyChunk);
    out.append(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
    chunk.finish();
}

// One frame chunk: the change from `before` to `now`, or the whole of `now` without `before`.
void writeFrame(std::string& out, const FlicFrame* before, const FlicFrame& now,
                const FlicOptions& options) {
    const std::size_t start = out.size();
    out.append(FrameHeaderSize, '\0');
    int chunks = 0;
    const Palette palette = stored(now.palette, options.kind);
    if (before == nullptr) {
        writePalette(out, palette, nullptr, options.kind);
        ++chunks;
        const bool black = std::all_of(now.pixels.begin(), now.pixels.end(),
                                       [](std::uint8_t p) { return p == 0; });
        if (options.firstFrameCopy) {
            writeCopy(out, now);
        } else if (black) {
            Chunk(out, Black).finish();
        } else {
            Chunk chunk(out, ByteRun);
            for (int y = 0; y < now.height; ++y) {
                writeByteRunLine(
                    out, now.pixels.data() + static_cast<std::ptrdiff_t>(y) * now.width, now.width);
            }
            chunk.finish();
        }
        ++chunks;
    } else {
        const Palette old = stored(before->palette, options.kind);
        if (writePalette(out, palette, &old, options.kind)) {
            ++chunks;
        }
        if (now.pixels == before->pixels && options.emptyDeltas) {
            Chunk chunk(out, LineCompressedChunk);
            put16(out, now.height);
            put16(out, 0);
            chunk.finish();
            ++chunks;
        } else if (now.pixels != before->pixels) {
            FlicDelta delta = options.delta;
            if (delta == FlicDelta::Auto) {
                delta = options.kind == FlicKind::Fli ? FlicDelta::LineCompressed
                                                      : FlicDelta::WordDelta;
            }
            switch (delta) {
            case FlicDelta::LineCompressed:
                writeLineCompressed(out, *before, now);
                break;
            case FlicDelta::WordDelta:
                writeWordDelta(out, *before, now);
                break;
            default:
                writeCopy(out, now);
                break;
            }
            ++chunks;
        }
    }
    patch32(out, start, static_cast<std::uint32_t>(out.size() - start));
    patch16(out, start + 4, FrameMagic);
    patch16(out, start + 6, chunks);
}

void check(const std::vector<FlicFrame>& frames, const FlicOptions& options) {
    if (frames.empty() || frames.size() > 0xFFFF) {
        throw std::invalid_argument("a flic needs 1 to 65535 frames");
    }
    const int w = frames.front().width;
    const int h = frames.front().height;
    if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF) {
        throw std::invalid_argument("flic frame size out of range");
    }
    for (const FlicFrame& f : frames) {
        if (f.width != w || f.height != h) {
            throw std::invalid_argument("flic frames differ in size");
        }
        if (f.pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
            throw std::invalid_argument("flic frame pixels do not match its size");
        }
    }
    if (options.kind == FlicKind::Fli && options.speed > 0xFFFF) {
        throw std::invalid_argument("FLI speed out of range");
    }
}

} // namespace

std::string writeFlic(const std::vector<FlicFrame>& frames, const FlicOptions& options) {
    check(frames, options);
    const FlicFrame& first = frames.front();
    const bool fli = options.kind == FlicKind::Fli;

    std::string out;
    put32(out, 0);
    put16(out, fli ? FliMagic : FlcMagic);
    put16(out, static_cast<unsigned>(frames.size()));
    put16(out, first.width);
    put16(out, first.height);
    put16(out, 8);                         // bits a pixel
    put16(out, options.ringFrame ? 3 : 1); // finished, and looped when the ring frame is there
    if (fli) {
        put16(out, options.speed);
    } else {
        put32(out, options.speed);
    }
    out.resize(HeaderSize, '\0');
    if (!fli) {
        // The shape of the pixels on the screen the file was made for: 320 x 200 filled a 4:3
        // display, anything else is taken as square.
        const bool classic = first.width == 320 && first.height == 200;
        patch16(out, 38, classic ? 6 : 1);
        patch16(out, 40, classic ? 5 : 1);
    }

    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        offsets.push_back(out.size());
        writeFrame(out, i == 0 ? nullptr : &frames[i - 1], frames[i], options);
    }
    if (options.ringFrame) {
        offsets.push_back(out.size());
        writeFrame(out, &frames.back(), first, options);
    }

    patch32(out, 0, static_cast<std::uint32_t>(out.size()));
    if (options.unpaddedEnd) {
        if (!Chunk::lastPadded) {
            throw std::invalid_argument("the last flic chunk has no pad byte to leave out");
        }
        out.pop_back();
    }
    if (!fli) {
        // Where a player starts, and where it goes on after the ring frame has led back to the
        // first picture.
        patch32(out, 80, static_cast<std::uint32_t>(offsets[0]));
        patch32(out, 84, static_cast<std::uint32_t>(offsets.size() > 1 ? offsets[1] : 0));
    }
    return out;
}

std::string breakRingFrame(std::string flic) {
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(flic[at])) |
               std::uint32_t(std::uint8_t(flic[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(flic[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(flic[at + 3])) << 24;
    };
    // The ring frame is the last frame chunk.
    std::size_t frame = HeaderSize;
    while (frame + 4 <= flic.size() && le32(frame) >= FrameHeaderSize &&
           frame + le32(frame) < flic.size()) {
        frame += le32(frame);
    }
    const std::size_t end = std::min<std::size_t>(flic.size(), frame + le32(frame));
    for (std::size_t at = frame + FrameHeaderSize; at + ChunkHeaderSize + 2 <= end;) {
        const std::uint32_t size = le32(at);
        if (size < ChunkHeaderSize) {
            break;
        }
        if ((std::uint8_t(flic[at + 4]) | std::uint8_t(flic[at + 5]) << 8) == LineCompressedChunk) {
            patch16(flic, at + ChunkHeaderSize, 0xFFFF);
            return flic;
        }
        at += size;
    }
    throw std::invalid_argument("no line-compressed ring frame to break");
}

std::uint8_t decodedPaletteValue(FlicKind kind, std::uint8_t value) {
    if (kind == FlicKind::Flc) {
        return value;
    }
    const unsigned six = value >> 2;
    return static_cast<std::uint8_t>(six << 2 | six >> 4);
}

} // namespace fixtures
