#include "demo/slides.h"

namespace demo {

std::vector<Slide> slides() {
    return {
        {"chart.wmf", chartWmf(), {"Where the wind blows", "Arial", "8388608", "20"}},
        {"dusk.bmp", duskBmp(), {"Evening over the sea", "Times New Roman", "65535", "28"}},
        {"house.wmf", houseWmf(), {"Home", "Arial", "16777215", "18"}},
        {"rings.bmp", ringsBmp(), {"Rings", "Courier New", "16776960", "26"}},
    };
}

} // namespace demo
