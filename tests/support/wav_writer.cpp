/*
 * Builds a PCM WAV file in memory, the header first and then the samples, in little-endian order
 * on any host. toPcm16 turns floating-point samples into the integers that writeWav takes.
 */
#include "tests/support/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fixtures {

namespace {

void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

std::string writeWav(int sampleRate, int channels,
                     const std::vector<std::int16_t>& interleavedSamples) {
    // The channel count is tested before it divides. No samples at all is allowed and gives the
    // bare header.
    if (sampleRate < 1 || channels < 1 || interleavedSamples.size() % channels != 0) {
        throw std::invalid_argument("WAV format or sample count out of range");
    }
    const auto dataSize = static_cast<std::uint32_t>(interleavedSamples.size() * 2);
    const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    // Counts what follows this field: the 44 header bytes less 8, plus the data.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    // Bytes a second: 44100 Hz in stereo gives 44100 * 4 = 176400.
    put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    out += "data";
    put32(out, dataSize);
    for (std::int16_t s : interleavedSamples) {
        put16(out, static_cast<std::uint16_t>(s));
    }
    return out;
}

std::vector<std::int16_t> toPcm16(const std::vector<double>& samples) {
    std::vector<std::int16_t> out;
    out.reserve(samples.size());
    for (double s : samples) {
        // Clamped before scaling, so the cast stays in range. -1.0 becomes -32767, and 0.5 becomes
        // 16384.
        const double scaled = std::round(std::clamp(s, -1.0, 1.0) * 32767.0);
        out.push_back(static_cast<std::int16_t>(scaled));
    }
    return out;
}

} // namespace fixtures
