#include "demo/slides.h"

namespace demo {

std::vector<Slide> slides() {
    // Each text's colour stands out from the part of its picture under it, in the middle.
    return {
        {"chart.wmf", chartWmf(), {"Where the wind blows", "Arial", "16777215", "40"}},
        {"dusk.bmp", duskBmp(), {"Evening over the sea", "Times New Roman", "10545151", "48"}},
        {"house.wmf", houseWmf(), {"Home", "Times New Roman", "11069951", "60"}},
        {"peaks.bmp", peaksBmp(), {"High country", "Courier New", "4925715", "44"}},
    };
}

} // namespace demo
