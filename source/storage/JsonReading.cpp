#include "storage/JsonReading.h"

#include <cmath>
#include <limits>

namespace ostrelo::kv::json
{
namespace
{
// Our documents nest two levels deep; anything far beyond is hostile.
constexpr int maxNesting = 32;
// The parser accumulates an integer literal's leading digits in an int64, and
// negates afterwards; the symmetric range keeps both steps defined.
constexpr juce::int64 largestMagnitude = std::numeric_limits<juce::int64>::max();
// Any exponent past three digits already means infinity or zero.
constexpr int maxExponentDigits = 9;

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** Walks the text the way the toolkit's parser tokenises it (strings in double
    or single quotes with backslash escapes, brackets, numbers) up to the end of
    the first top-level value, which is all the parser reads. */
bool isSafeToParse (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool started = false;

    while (!p.isEmpty())
    {
        auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            for (;;)
            {
                auto s = p.getAndAdvance();
                if (s == 0)
                    return true; // unterminated: the parser rejects it by itself
                if (s == c)
                    break;
                if (s == '\\' && p.getAndAdvance() == 0)
                    return true;
            }
        }
        else if (c == '{' || c == '[')
        {
            started = true;
            if (++depth > maxNesting)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            if (depth > 0)
                --depth;
            if (depth == 0 && started)
                return true;
        }
        else if (isDigit (c))
        {
            auto magnitude = juce::uint64 (c - '0');
            while (isDigit (*p))
            {
                const auto digit = juce::uint64 (p.getAndAdvance() - '0');
                if (magnitude > (juce::uint64 (largestMagnitude) - digit) / 10)
                    return false;
                magnitude = magnitude * 10 + digit;
            }

            // A fraction or exponent makes the parser read the number again as a
            // double, accumulating the exponent's digits in an int.
            if (*p == '.')
            {
                ++p;
                while (isDigit (*p))
                    ++p;
            }
            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                while (*p == '0')
                    ++p;
                int exponentDigits = 0;
                while (isDigit (*p))
                {
                    ++p;
                    if (++exponentDigits > maxExponentDigits)
                        return false;
                }
            }
        }
    }

    return true;
}

juce::int64 parseIntegerSaturating (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 magnitude = 0;
    while (isDigit (*p))
    {
        const auto digit = juce::int64 (p.getAndAdvance() - '0');
        if (magnitude > (largestMagnitude - digit) / 10)
        {
            magnitude = largestMagnitude;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }

    return negative ? -magnitude : magnitude;
}

juce::int64 saturate (double value)
{
    if (std::isnan (value))
        return 0;
    // 2^63 is exactly representable; everything at or above it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return largestMagnitude;
    if (value <= -limit)
        return -largestMagnitude;
    return juce::int64 (value);
}
} // namespace

juce::String toText (const juce::var& value)
{
    const auto text = value.toString();
    auto p = text.getCharPointer();
    bool hasSurrogates = false;
    while (!p.isEmpty() && !hasSurrogates)
    {
        const auto c = p.getAndAdvance();
        hasSurrogates = c >= 0xd800 && c <= 0xdfff;
    }
    if (!hasSurrogates)
        return text;

    juce::MemoryOutputStream out;
    p = text.getCharPointer();
    while (!p.isEmpty())
    {
        auto c = p.getAndAdvance();
        if (c >= 0xd800 && c <= 0xdbff && *p >= 0xdc00 && *p <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        else if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        out.appendUTF8Char (c);
    }
    return out.toUTF8();
}

juce::var parseObject (const juce::String& text)
{
    if (!isSafeToParse (text))
        return {};

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return {};

    return (parsed.isObject() && parsed.getDynamicObject() != nullptr && !parsed.isArray()) ? parsed : juce::var();
}

bool toBool (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        return parseIntegerSaturating (text) != 0 || text.trim().equalsIgnoreCase ("true");
    }

    return static_cast<bool> (value);
}

juce::int64 toInt64 (const juce::var& value)
{
    if (value.isDouble())
        return saturate (static_cast<double> (value));
    if (value.isString())
        return parseIntegerSaturating (value.toString());
    return static_cast<juce::int64> (value);
}

int toIntClamped (const juce::var& value, int low, int high)
{
    return int (juce::jlimit<juce::int64> (low, high, toInt64 (value)));
}
} // namespace ostrelo::kv::json
