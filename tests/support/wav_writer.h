#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A whole WAV file of 16-bit PCM with the canonical 44-byte header. Fails with
// std::invalid_argument for a rate or channel count below 1, or samples that do not fill their
// last frame.
std::string writeWav(int sampleRate, int channels,
                     const std::vector<std::int16_t>& interleavedSamples);

// Samples from -1 to 1 as 16-bit PCM, rounded; values beyond the range are held at its ends.
std::vector<std::int16_t> toPcm16(const std::vector<double>& samples);

} // namespace fixtures
