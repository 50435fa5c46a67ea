#pragma once

#include <juce_core/juce_core.h>

namespace ostrelo::kv::json
{
/** Parses text that should hold one JSON object. Returns the object, or a void
    var for anything else: a parse error, an array, a plain value, or text the
    toolkit's recursive parser must not see (nesting deeper than a few dozen
    levels, which would exhaust a small thread stack, or an integer literal too
    long for 64 bits, on which the parser's arithmetic overflows). */
juce::var parseObject (const juce::String& text);

/** The value's text form. The toolkit's reader turns the escaped UTF-16 pair
    of a character beyond the basic plane (how most JSON writers, the toolkit's
    own included, write an emoji) into two lone surrogates; this joins each pair
    back into its character and replaces any unpaired half by U+FFFD. */
juce::String toText (const juce::var& value);

/** The value's truth, as the toolkit's var conversion gives it (a boolean as is,
    a number when non-zero, a string when it reads "true" or a non-zero integer),
    but without overflowing on long numeric strings. */
bool toBool (const juce::var& value);

/** The value as a 64-bit integer, as the toolkit's var conversion gives it,
    except that doubles and numeric strings out of range saturate at plus or
    minus the largest int64 instead of overflowing, and NaN reads as 0. The
    symmetric range keeps every result writable and readable again. */
juce::int64 toInt64 (const juce::var& value);

/** toInt64 kept within [low, high]. */
int toIntClamped (const juce::var& value, int low, int high);
} // namespace ostrelo::kv::json
