#pragma once

#include <string>

namespace ostrelo::kv
{

/** Decimal text of a number rounded to `decimals` places (halves away from
    zero), with exactly that many digits after the point and no minus sign on
    a zero: 3.6 with 2 gives "3.60". Independent of the C locale, so files come
    out the same in every country and in a browser. */
std::string fixedDecimal (double value, int decimals);

/** The same rounding, without trailing zeros after the point and without a
    point when nothing follows it: 3.6 with 2 gives "3.6", 50 gives "50". */
std::string shortDecimal (double value, int decimals);

/** Like shortDecimal but always with at least one digit after the point
    ("50.0", "3.6"), as JSON writers print floating-point numbers. */
std::string pointDecimal (double value, int decimals);

} // namespace ostrelo::kv
