#include "demo/lava.h"

#include "platform/media/video_reader.h"
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The luma of each pixel of the picture decoded last (BT.601, as FFmpeg's own filters weigh it).
std::vector<double> luma(platform::VideoReader& reader) {
    const int w = reader.info().width, h = reader.info().height;
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    EXPECT_TRUE(reader.convert(reinterpret_cast<std::uint8_t*>(pixels.data()), w * 4, w, h));
    std::vector<double> y;
    for (const std::uint32_t p : pixels) {
        y.push_back(0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF));
    }
    return y;
}

double meanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return sum / double(a.size());
}

// The video plays over and over: from its last picture to its first is one more step of the
// motion, no larger than the steps between neighbours, and no step of the ring jumps out of it.
TEST(LavaVideo, ItsLastPictureLeadsIntoItsFirstAsNeighboursDo) {
    testing_support::TempMachine temp;
    const auto file = temp.onC("lava.avi");
    demo::writeLavaVideo(file);
    platform::VideoReader reader(file);
    std::vector<std::vector<double>> pictures;
    while (reader.next()) {
        pictures.push_back(luma(reader));
    }
    ASSERT_EQ(pictures.size(), 200u) << "8 s at 25 pictures a second";
    std::vector<double> steps;
    for (std::size_t i = 0; i + 1 < pictures.size(); ++i) {
        steps.push_back(meanDifference(pictures[i], pictures[i + 1]));
    }
    const double seam = meanDifference(pictures.back(), pictures.front());
    const double largest = *std::max_element(steps.begin(), steps.end());
    EXPECT_LE(seam, largest) << "the seam " << seam << ", the largest step " << largest;
    steps.push_back(seam);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const double median = steps[steps.size() / 2];
    EXPECT_LE(std::max(seam, largest), 3 * median)
        << "the seam " << seam << ", the median step " << median << ", the largest " << largest;
}

} // namespace
