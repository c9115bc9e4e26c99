/*
 * Mixes the decaying sine partials of three overlapping notes into one buffer of doubles, then
 * scales the sum to a peak of 0.4 and hands it to toPcm16. Each note runs from its start to the
 * end of the buffer, so later notes ring over earlier ones. Scaling waits until the mixing is
 * done, since the peak is known only then.
 */
#include "demo/chime.h"

#include "demo/paint.h"
#include "fixtures/wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace demo {

std::vector<std::int16_t> chime() {
    constexpr int Rate = ChimeRate;
    constexpr double Seconds = 0.6;
    const int count = static_cast<int>(Rate * Seconds);
    struct Note {
        double at, frequency;
    };
    constexpr std::array<Note, 3> Notes{{{0.00, 783.99}, {0.09, 1046.50}, {0.18, 1318.51}}};
    struct Partial {
        double ratio, level, decay; // decay: seconds to fall to 1/e
    };
    constexpr std::array<Partial, 4> Partials{
        {{1.0, 1.0, 0.20}, {2.0, 0.28, 0.10}, {2.76, 0.12, 0.06}, {5.40, 0.05, 0.03}}};
    std::vector<double> samples(count, 0.0);
    for (const Note& note : Notes) {
        for (int i = static_cast<int>(note.at * Rate); i < count; ++i) {
            const double s = i / double(Rate) - note.at;
            const double attack = std::min(1.0, s / 0.004);
            for (const Partial& p : Partials) {
                samples[i] += attack * p.level * std::exp(-s / p.decay) *
                              std::sin(Tau * note.frequency * p.ratio * s);
            }
        }
    }
    const double peak = std::max(
        1e-9, std::abs(*std::max_element(samples.begin(), samples.end(), [](double a, double b) {
            return std::abs(a) < std::abs(b);
        })));
    // The last 882 samples, 0.04 s, fall in a straight line to zero, so that the cut at the end
    // makes no click.
    const int fade = Rate / 25;
    for (int i = 0; i < count; ++i) {
        const double tail = std::min(1.0, (count - 1 - i) / double(fade));
        samples[i] *= 0.4 / peak * tail;
    }
    return fixtures::toPcm16(samples);
}

} // namespace demo
