#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {

// Reads a WAV file of any codec FFmpeg knows, a piece at a time, as interleaved signed 16-bit
// samples at the file's own rate. Mono stays mono; more channels are mixed down to stereo,
// which every output takes.
class WavDecoder {
public:
    // Null when the file is not a regular file, not a WAV file, or holds no sound stream that
    // can be decoded. FFmpeg sees only the chunks of the file that carry the sound, so that no
    // chunk makes it take much more memory than the file holds.
    static std::unique_ptr<WavDecoder> open(const std::filesystem::path& file);
    ~WavDecoder();
    WavDecoder(const WavDecoder&) = delete;
    WavDecoder& operator=(const WavDecoder&) = delete;

    // Replaces `samples` with the next piece. False, with nothing in `samples`, at the end of
    // the sound or where the file breaks off: what came before it is the sound.
    bool read(std::vector<std::int16_t>& samples);

    // Known once read() has given a piece.
    int sampleRate() const;
    int channels() const;

    struct State;

private:
    explicit WavDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform
