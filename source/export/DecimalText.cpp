/*
 * Formats numbers as decimal text with integer arithmetic instead of locale-dependent printing.
 * fixedDecimal rounds and places the point, shortDecimal trims trailing zeros from its result, and
 * pointDecimal restores a single ".0" when nothing is left after the point.
 */
#include "DecimalText.h"

#include <cmath>
#include <cstdint>

namespace ostrelo::kv
{

std::string fixedDecimal (double value, int decimals)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;

    // Rounds the magnitude and adds the sign at the end, so -0.004 at 2 places gives "0.00" rather
    // than "-0.00".
    const double scaled = std::round (std::fabs (value) * scale);
    auto digits = std::to_string ((std::uint64_t) scaled);
    if (decimals > 0)
    {
        if ((int) digits.size() <= decimals)
            digits.insert (0, (std::size_t) (decimals + 1) - digits.size(), '0');
        digits.insert (digits.size() - (std::size_t) decimals, 1, '.');
    }
    return (value < 0.0 && scaled != 0.0) ? "-" + digits : digits;
}

std::string shortDecimal (double value, int decimals)
{
    auto text = fixedDecimal (value, decimals);
    if (text.find ('.') == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string pointDecimal (double value, int decimals)
{
    auto text = shortDecimal (value, decimals);
    if (text.find ('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace ostrelo::kv
