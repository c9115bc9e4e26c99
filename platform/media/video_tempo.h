#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// FFmpeg's tempo filter, which plays a sound faster or slower at the same pitch. Its library is
// loaded the first time a sound track plays at another speed: it and the libraries it needs
// would take a noticeable part of every start of the program, and most runs never use it.
class TempoFilter {
public:
    // Null when the filter cannot be had on this machine or cannot take these samples.
    static std::unique_ptr<TempoFilter> make(int sampleRate, int channels, double tempo);
    ~TempoFilter();
    TempoFilter(const TempoFilter&) = delete;
    TempoFilter& operator=(const TempoFilter&) = delete;

    // Passes interleaved 16-bit samples through; `last` also drains what the filter holds.
    // `samples` is replaced by what comes out.
    void stretch(std::vector<std::int16_t>& samples, bool last);

    struct Graph;

private:
    explicit TempoFilter(std::unique_ptr<Graph> graph);
    std::unique_ptr<Graph> graph_;
};

} // namespace platform
