#pragma once

// The scales a user's drag of the window's corner passes through: 40 sizes from 0.6 to 2.5
// times the design size and back. The resize bench and the resize memory test drive the same drag.

#include <vector>

namespace vorlhost
{

inline std::vector<double> cornerDragScales()
{
    constexpr int steps = 40;
    std::vector<double> scales;
    for (int i = 0; i < steps; ++i)
        scales.push_back (0.6 + (2.5 - 0.6) * (double) i / (double) (steps - 1));
    for (int i = steps - 1; i >= 0; --i)
        scales.push_back (scales[(size_t) i]);
    return scales;
}

} // namespace vorlhost
