#pragma once

#include <array>

namespace ostrelo::kv
{

/** Centre frequencies of the fourteen correction bands, in Hz. Band k of every
    level or gain vector refers to entry k. */
inline constexpr std::array<double, 14> filterFrequencies{31.5,  50.0,   80.0,   125.0,  200.0,  315.0,  500.0,
                                                          800.0, 1250.0, 2000.0, 3150.0, 5000.0, 8000.0, 12500.0};

/** Q of every peaking section. */
inline constexpr double kBandQ = 1.35;

} // namespace ostrelo::kv
