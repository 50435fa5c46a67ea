/*
 * Splits one command's argument strings into positionals and options, checks each option against
 * the command's known list, and turns option texts into bounded numbers. Every problem is thrown
 * as a usage CommandError, so the caller exits with the usage status. A ParsedArguments is built
 * once from the whole argument list and then queried through has, value and expectPositionals.
 * parseNumber and parseInteger use the option name only to word their messages.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kavorin_tool
{

ParsedArguments::ParsedArguments (const std::vector<std::string>& args, const std::vector<KnownOption>& options)
{
    // Linear search; if a name is listed twice, the first entry wins.
    const auto findOption = [&options] (const std::string& name) -> const KnownOption*
    {
        for (const auto& known : options)
            if (known.name == name)
                return &known;
        return nullptr;
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // A lone "-" is kept as a positional because it is shorter than two characters, and after
        // "--" even dashed words are positionals.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        {
            positional.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            // Recorded under "--help" even for "-h" and without consulting the known options, so
            // wantsHelp works for every command.
            given["--help"] = {};
            continue;
        }

        // Accept both "--rate 44100" and "--rate=44100".
        auto name = arg;
        std::optional<std::string> inlineValue;
        // Only "--" options are split, at the first '=': "--out=a=b" gives the value "a=b", while
        // "-x=1" is looked up whole.
        if (const auto eq = arg.find ('='); eq != std::string::npos && arg.rfind ("--", 0) == 0)
        {
            name = arg.substr (0, eq);
            inlineValue = arg.substr (eq + 1);
        }

        const auto* option = findOption (name);
        if (option == nullptr)
            throw usageError ("unknown option " + name);

        if (!option->takesValue)
        {
            if (inlineValue)
                throw usageError (name + " takes no value");
            // A repeated option overwrites its earlier entry, so the last one wins.
            given[name] = {};
        }
        else if (inlineValue)
        {
            given[name] = *inlineValue;
        }
        else
        {
            if (i + 1 >= args.size())
                throw usageError (name + " needs a value");
            // The next argument is taken even if it starts with a dash: "--rate --json" gives
            // "--json" to --rate, which the number check then rejects.
            given[name] = args[++i];
        }
    }
}

std::optional<std::string> ParsedArguments::value (const std::string& option) const
{
    if (const auto it = given.find (option); it != given.end())
        return it->second;
    return std::nullopt;
}

void ParsedArguments::expectPositionals (std::size_t min, std::size_t max, const std::string& usage) const
{
    if (positional.size() < min)
        throw usageError ("missing arguments; usage: " + usage);
    if (positional.size() > max)
        throw usageError ("too many arguments (" + quoted (positional[max]) + " is extra); usage: " + usage);
}

double parseNumber (const std::string& option, const std::string& text, double min, double max)
{
    const auto bad = [&]
    {
        std::ostringstream message;
        message << option << " needs a number from " << min << " to " << max << ", not " << quoted (text);
        return usageError (message.str());
    };

    // strtod would skip leading blanks itself, so " 48000" is rejected here.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        throw bad();

    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The end pointer must reach the end of the text, so "48k" fails; isfinite rejects the "inf"
    // and "nan" that strtod accepts. Both bounds are inclusive.
    if (end != text.c_str() + text.size() || !std::isfinite (value) || value < min || value > max)
        throw bad();
    return value;
}

int parseInteger (const std::string& option, const std::string& text, int min, int max)
{
    const bool digitsOnly =
        !text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
    // Digits only, so no sign is accepted. At most nine digits keeps stoi below 10^9, so it cannot
    // overflow; "0000000005" is rejected even though its value is 5.
    if (!digitsOnly || text.size() > 9 || std::stoi (text) < min || std::stoi (text) > max)
        throw usageError (option + " needs a whole number from " + std::to_string (min) + " to " +
                          std::to_string (max) + ", not " + quoted (text));
    return std::stoi (text);
}

bool hasExtension (const std::string& path, const std::string& extension)
{
    // Something must precede the extension: ".wav" checked against ".wav" is false.
    if (path.size() <= extension.size())
        return false;
    // Walks both strings backwards, folding case, so "A.WAV" matches ".wav".
    return std::equal (extension.rbegin(), extension.rend(), path.rbegin(),
                       [] (char a, char b)
                       { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); });
}

std::string quoted (const std::string& text)
{
    // Inner quotes are not escaped.
    return "\"" + text + "\"";
}

} // namespace kavorin_tool
