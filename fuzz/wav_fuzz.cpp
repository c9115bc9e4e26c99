// The WAV reader on a file of any bytes: it gives a sound or none, at a sane rate and in one or
// two channels, takes no more memory than the file calls for, changes no file, and decodes the
// same samples each time.

#include "fuzz/fuzz_support.h"

#include "platform/media/sound_decode.h"
#include "fixtures/wav_writer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <vector>

namespace {

// About a minute of stereo at 44.1 kHz: enough to reach the end of any small file.
constexpr std::size_t maxSamples = std::size_t(1) << 23;

// rate and channels stay 0 until a first piece has been read, so a file can be opened and still
// have neither.
struct Sound {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

Sound decode() {
    Sound sound;
    const auto decoder = platform::WavDecoder::open(fuzz::onC("media/fuzz.wav"));
    if (!decoder) {
        return sound;
    }
    sound.opened = true;
    std::vector<std::int16_t> piece;
    // The length is tested before each read, so the last piece may carry the total past
    // maxSamples. Samples of both channels count towards it.
    while (sound.samples.size() < maxSamples && decoder->read(piece)) {
        fuzz::check(decoder->sampleRate() > 0 && decoder->sampleRate() <= 768000,
                    "a rate no output plays");
        fuzz::check(decoder->channels() == 1 || decoder->channels() == 2,
                    "other than one or two channels");
        // Stereo samples are interleaved, so an odd count would shift left and right in all that
        // follows.
        fuzz::check(piece.size() % std::size_t(decoder->channels()) == 0,
                    "a piece that ends inside a frame");
        // A rate of 0 marks the first piece. This works because the check above has already ruled
        // out 0 as a real rate.
        if (sound.rate == 0) {
            sound.rate = decoder->sampleRate();
            sound.channels = decoder->channels();
        }
        fuzz::check(sound.rate == decoder->sampleRate() && sound.channels == decoder->channels(),
                    "the shape of the sound changed part-way");
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.end());
    }
    return sound;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // FFmpeg logs to standard error by default, and malformed inputs would flood the fuzzer's
    // output.
    av_log_set_level(AV_LOG_QUIET);
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::put("media/fuzz.wav", bytes);
    // Each call opens a decoder of its own, so samples that depend on leftover or uninitialized
    // memory show up as a difference. Both calls must also agree on whether the file opens at all.
    const Sound first = decode();
    const Sound second = decode();
    fuzz::check(first.opened == second.opened && first.rate == second.rate &&
                    first.channels == second.channels && first.samples == second.samples,
                "two decodings differ");
    fuzz::check(fuzz::contents("media/fuzz.wav") == bytes, "reading changed the file");
    return 0;
}

namespace {

// Low byte first, as RIFF wants it: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A RIFF file of the given chunks after "WAVE".
std::string riff(const std::string& chunks, const char* magic = "RIFF") {
    std::string s = magic;
    // The size counts "WAVE" and the chunks but not the eight bytes of the magic and the size
    // itself: 36 bytes of chunks give 40.
    put32(s, std::uint32_t(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

// A claimed size other than 0 goes into the header in place of the real one and leaves the body as
// it is, which makes chunks that lie about their length.
std::string chunk(const char* id, const std::string& body, std::uint32_t claimed = 0) {
    std::string s = id;
    put32(s, claimed ? claimed : std::uint32_t(body.size()));
    s += body;
    // Chunks start at even offsets. The padding byte is not counted: a body of 3 bytes has size 3
    // and takes up 4.
    if (body.size() % 2 != 0) {
        s += '\0';
    }
    return s;
}

std::string format(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits,
                   unsigned blockAlign, const std::string& extra = {}) {
    std::string s;
    put16(s, tag);
    put16(s, channels);
    put32(s, rate);
    // Bytes per second for PCM: 8000 frames of 2 bytes give 16000.
    put32(s, rate * blockAlign);
    put16(s, blockAlign);
    put16(s, bits);
    // Without extra bytes the body ends after 16 and has no length field. The 22 extra bytes of
    // the extensible seed make it 16 + 2 + 22 = 40.
    if (!extra.empty()) {
        put16(s, unsigned(extra.size()));
        s += extra;
    }
    return s;
}

} // namespace

SSNUVOK_FUZZ_SEEDS(wavSeeds) {
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 200; ++i) {
        // A sawtooth from -10000 to at most 9999, which fits 16 bits: i = 0 gives -10000, and i =
        // 33 wraps round to -9771.
        tone.push_back(std::int16_t((i * 613) % 20000 - 10000));
    }
    // 8-bit WAV samples are unsigned, so 0x80 is the middle, silence.
    const std::string pcm8(64, '\x80');
    std::string tags = chunk("LIST", "INFO" + chunk("INAM", "tone"));
    // Written by hand because both sizes are false: they claim almost 2 GB each, while only 20
    // bytes are there. A reader that allocates by the claimed size would show it here.
    std::string hugeTags = "LIST";
    put32(hugeTags, 0x7FFFFFF0);
    hugeTags += "INFOINAM";
    put32(hugeTags, 0x7FFFFF00);
    // Four bytes of IMA ADPCM state and 28 samples' worth of nibbles in a 32-byte block.
    std::string adpcm(32, '\x17');
    // The remaining 28 bytes hold 56 nibbles. With the one sample in the state that makes 57, the
    // 0x39 given in the format and fact chunks.
    adpcm[0] = adpcm[1] = adpcm[2] = adpcm[3] = 0;
    std::string extensible;
    put16(extensible, 16);  // valid bits
    put32(extensible, 0x3); // front left and right
    // The explicit length is needed because the literal contains zero bytes: without it the string
    // would end after the first byte.
    extensible +=
        std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    return {
        {"pcm16-mono.wav", fixtures::writeWav(8000, 1, tone)},
        {"pcm16-stereo.wav", fixtures::writeWav(22050, 2, tone)},
        {"pcm8.wav", riff(chunk("fmt ", format(1, 1, 11025, 8, 1)) + chunk("data", pcm8))},
        {"tags-before.wav",
         riff(chunk("fmt ", format(1, 1, 8000, 8, 1)) + tags + chunk("data", pcm8))},
        {"tags-after.wav",
         riff(chunk("fmt ", format(1, 1, 8000, 8, 1)) + chunk("data", pcm8) + tags)},
        {"huge-tags.wav", riff(chunk("fmt ", format(1, 1, 8000, 16, 2)) + hugeTags)},
        {"open-length.wav",
         riff(chunk("fmt ", format(1, 1, 8000, 8, 1)) + chunk("data", pcm8, 0xFFFFFFFF))},
        {"ima-adpcm.wav",
         riff(chunk("fmt ", format(0x11, 1, 8000, 4, 32, std::string("\x39\x00", 2))) +
              chunk("fact", std::string("\x39\0\0\0", 4)) + chunk("data", adpcm))},
        {"extensible.wav", riff(chunk("fmt ", format(0xFFFE, 2, 8000, 16, 4, extensible)) +
                                chunk("data", std::string(64, '\x10')))},
        {"rf64.wav",
         riff(chunk("ds64", std::string(28, '\0')) + chunk("fmt ", format(1, 1, 8000, 8, 1)) +
                  chunk("data", pcm8, 0xFFFFFFFF),
              "RF64")},
    };
}
