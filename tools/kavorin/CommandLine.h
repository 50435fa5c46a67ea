#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kavorin_tool
{

/** Exit statuses: scripts can tell a typing mistake from a failed job. */
enum ExitStatus
{
    exitOk = 0,
    exitFailure = 1, ///< the job could not be done: unknown model, unreadable or unwritable file
    exitUsage = 2    ///< the command line itself is wrong: unknown option, missing argument, bad number
};

/** A problem that ends the command with one line on stderr and a non-zero
    exit. `details` (already formatted lines) follow the line when the user
    needs more to fix the call, e.g. the models a name matched. */
struct CommandError : std::runtime_error
{
    CommandError (const std::string& message, int status, std::string moreLines = {}) :
        std::runtime_error (message), exitStatus (status), details (std::move (moreLines))
    {
    }
    int exitStatus;
    std::string details;
};

inline CommandError usageError (const std::string& message)
{
    return {message, exitUsage};
}

inline CommandError failure (const std::string& message)
{
    return {message, exitFailure};
}

struct KnownOption
{
    std::string name; ///< with its dashes, e.g. "--rate"
    bool takesValue;
};

/** One command's arguments split into positionals and options. "--help"
    and "-h" are always known; "--" ends the options so a positional may
    start with a dash. */
class ParsedArguments
{
public:
    /** Throws a usage CommandError for an unknown option or a missing value. */
    ParsedArguments (const std::vector<std::string>& args, const std::vector<KnownOption>& options);

    const std::vector<std::string>& positionals() const noexcept { return positional; }
    bool has (const std::string& option) const { return given.count (option) != 0; }
    std::optional<std::string> value (const std::string& option) const;
    bool wantsHelp() const { return has ("--help"); }

    /** Throws a usage CommandError unless there are between min and max positionals. */
    void expectPositionals (std::size_t min, std::size_t max, const std::string& usage) const;

private:
    std::vector<std::string> positional;
    std::map<std::string, std::string> given;
};

/** The whole text must be a finite number within [min, max]; otherwise a
    usage CommandError naming the option. */
double parseNumber (const std::string& option, const std::string& text, double min, double max);
int parseInteger (const std::string& option, const std::string& text, int min, int max);

/** Case-insensitive test of a file name's extension (given with its dot). */
bool hasExtension (const std::string& path, const std::string& extension);

/** Quoted for messages, so blanks and empty names stay visible. */
std::string quoted (const std::string& text);

} // namespace kavorin_tool
