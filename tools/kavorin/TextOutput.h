#pragma once

// Number and string formatting shared by the commands that print tables and JSON.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

namespace kavorin_tool
{

/** One number through a printf pattern ("%+.2f"): the tables' fixed columns. */
inline std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

/** A UTF-8 string as a quoted JSON string. */
inline std::string jsonString (const std::string& text)
{
    return "\"" + juce::JSON::escapeString (juce::String::fromUTF8 (text.c_str())).toStdString() + "\"";
}

} // namespace kavorin_tool
