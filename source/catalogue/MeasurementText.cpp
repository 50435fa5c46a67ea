/*
 * Turns the bytes of a measurement file into matching frequency and level vectors, or into a
 * result whose only content is a one-line reason. readMeasurementText screens the whole input
 * first: size, UTF-16 byte-order marks, a UTF-8 byte-order mark that it drops, NUL bytes and
 * malformed UTF-8. It then walks the input line by line. The first line that is not blank or a
 * comment may name columns, and that column choice holds for every later line. Each data line is
 * split by fieldsOf, read by parseNumber and range-checked before it is appended, and the first
 * bad line ends the read.
 */
#include "MeasurementText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ostrelo::kv
{

namespace
{
// Only spaces and tabs count as blanks; carriage returns and line feeds never reach here because
// readMeasurementText cuts lines at them.
std::string_view trimmed (std::string_view s) noexcept
{
    const auto isBlank = [] (char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (!s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return s;
}

// Removes one pair of enclosing double quotes and the blanks around and inside them; a lone quote
// mark stays because the size must be at least two.
std::string_view unquoted (std::string_view s) noexcept
{
    s = trimmed (s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = trimmed (s.substr (1, s.size() - 2));
    return s;
}

/** Fields of a line: split at commas when it has any, else at runs of blanks and tabs. */
std::vector<std::string_view> fieldsOf (std::string_view line)
{
    std::vector<std::string_view> fields;
    // With commas, each comma ends a field even when it is empty, so "100,,3" yields three fields
    // with an empty middle one, which later fails as a number.
    if (line.find (',') != std::string_view::npos)
    {
        std::size_t start = 0;
        for (;;)
        {
            const auto comma = line.find (',', start);
            fields.push_back (unquoted (line.substr (start, comma - start)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        return fields;
    }

    // Without commas, runs of blanks act as one separator and never yield empty fields.
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const auto start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back (unquoted (line.substr (start, i - start)));
    }
    return fields;
}

// Keeps text that is not a number apart from numbers that parse but are infinite, NaN or out of
// range, so each gets its own refusal.
enum class NumberKind
{
    finite,
    notFinite,
    notANumber
};

NumberKind parseNumber (std::string_view text, double& value) noexcept
{
    // std::from_chars takes no leading '+', so one plus is dropped; "+-5" and "++5" keep it and
    // fail as not a number.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix (1);
    if (text.empty())
        return NumberKind::notANumber;

#if defined(__EMSCRIPTEN__)
    // The web tool's C++ library has no floating-point from_chars. strtod
    // reads the same numbers once what from_chars refuses is refused first
    // (blanks in front, a second sign, hexadecimal), and a WebAssembly module
    // only ever has the "C" locale.
    if (text.front() == '+' || std::isspace ((unsigned char) text.front()) ||
        text.find_first_of ("xX") != std::string_view::npos)
        return NumberKind::notANumber;
    const std::string copy (text);
    char* end = nullptr;
    errno = 0;
    value = std::strtod (copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return NumberKind::notANumber;
    if (errno == ERANGE)
        return NumberKind::notFinite;
#else
    const auto* end = text.data() + text.size();
    const auto parsed = std::from_chars (text.data(), end, value);
    if (parsed.ptr != end)
        return NumberKind::notANumber;
    if (parsed.ec == std::errc::result_out_of_range)
        return NumberKind::notFinite;
    if (parsed.ec != std::errc())
        return NumberKind::notANumber;
#endif
    // "inf" and "nan" parse successfully and are caught here as not finite.
    return std::isfinite (value) ? NumberKind::finite : NumberKind::notFinite;
}

// Decides whether the first data line is column names: anything parseNumber reads, even "inf",
// counts as a number, so such a line is treated as data.
bool isNumber (std::string_view text) noexcept
{
    double ignored = 0.0;
    return parseNumber (text, ignored) != NumberKind::notANumber;
}

std::string lowerAscii (std::string_view s)
{
    std::string out (s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return out;
}

/** A number as people read it: no exponent for everyday values, no trailing zeros. */
std::string shown (double x)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.6g", x);
    return text;
}

std::string excerpt (std::string_view line)
{
    constexpr std::size_t longest = 40;
    return "\"" + std::string (line.substr (0, longest)) + (line.size() > longest ? "...\"" : "\"");
}

// Strict UTF-8 check: stray continuation bytes, lead bytes from 0xF8, overlong forms, surrogates
// and code points above 0x10FFFF all fail.
bool isUtf8 (std::string_view bytes) noexcept
{
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto c = (unsigned char) bytes[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int codePoint = 0;
        if ((c & 0xE0) == 0xC0)
            extra = 1, codePoint = c & 0x1Fu;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, codePoint = c & 0x0Fu;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, codePoint = c & 0x07u;
        else
            return false;
        // The whole sequence must fit: a two-byte lead as the last byte gives i + 1 == size and
        // fails.
        if (i + (std::size_t) extra >= bytes.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) bytes[i + (std::size_t) k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Indexed by the number of continuation bytes; C0 80 encodes 0 in two bytes, below 0x80,
        // and is refused as overlong.
        const unsigned int smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

MeasurementText refused (std::string why)
{
    MeasurementText result;
    result.error = std::move (why);
    return result;
}
} // namespace

MeasurementText readMeasurementText (std::string_view bytes)
{
    if (bytes.size() > kMaxMeasurementFileBytes)
        return refused ("the file is larger than 2 MB; a measurement is a short text file");

    // Either UTF-16 byte order gets its own message; UTF-16 text of ASCII characters without a
    // mark still fails the NUL check below.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return refused ("the file is UTF-16 text; save it as plain (UTF-8) text and import it again");
    // Dropped so the mark does not become part of the first field.
    if (bytes.size() >= 3 && bytes.substr (0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix (3);
    if (bytes.find ('\0') != std::string_view::npos || !isUtf8 (bytes))
        return refused ("the file is not text; a measurement lists a frequency and a level on each line");

    MeasurementText result;
    std::size_t frequencyColumn = 0, levelColumn = 1;
    bool sawFirstLine = false;
    // Counts every line, blank and comment lines included, so messages name the line as an editor
    // numbers it.
    int lineNumber = 0;

    std::size_t position = 0;
    while (position < bytes.size())
    {
        auto end = bytes.find_first_of ("\r\n", position);
        if (end == std::string_view::npos)
            end = bytes.size();
        const auto line = trimmed (bytes.substr (position, end - position));
        ++lineNumber;
        position = end;
        // A CR LF pair is one line break; a lone CR or LF is one as well.
        if (position < bytes.size() && bytes[position] == '\r' && position + 1 < bytes.size() &&
            bytes[position + 1] == '\n')
            ++position;
        ++position;

        // Comment lines are skipped before sawFirstLine is set, so a header line may follow
        // comments.
        if (line.empty() || line.front() == '#' || line.front() == '*')
            continue;

        const auto fields = fieldsOf (line);
        const bool firstLine = !sawFirstLine;
        sawFirstLine = true;

        // Only the first data line can be a header, and only when its first field is not a number;
        // a non-numeric line later on is refused below.
        if (firstLine && !fields.empty() && !isNumber (fields.front()))
        {
            // Column names: the dataset's "frequency" and "raw" where present.
            if (fields.size() < 2)
                return refused ("line " + std::to_string (lineNumber) + " names only one column; a measurement " +
                                "needs a frequency and a level");
            // Takes the first field beginning with "freq" (e.g. "Frequency", "freq_hz") and the
            // first named exactly "raw", after lowering ASCII letters.
            std::optional<std::size_t> frequency, raw;
            for (std::size_t i = 0; i < fields.size(); ++i)
            {
                const auto name = lowerAscii (fields[i]);
                if (!frequency && name.rfind ("freq", 0) == 0)
                    frequency = i;
                else if (!raw && name == "raw")
                    raw = i;
            }
            frequencyColumn = frequency.value_or (0);
            // Without a "raw" column the level is column 1, or column 0 when the frequency sits
            // elsewhere: "level,frequency" gives frequency 1 and level 0, "freq,smoothed,raw"
            // gives 0 and 2.
            levelColumn = raw.value_or (frequencyColumn == 0 ? 1 : 0);
            continue;
        }

        // A line needs fields up to the higher of the two columns; with columns 0 and 2 that is
        // three, and a shorter line counts as not a number. Extra fields are ignored.
        const auto needed = std::max (frequencyColumn, levelColumn) + 1;
        double frequency = 0.0, level = 0.0;
        const auto frequencyKind =
            fields.size() >= needed ? parseNumber (fields[frequencyColumn], frequency) : NumberKind::notANumber;
        const auto levelKind =
            fields.size() >= needed ? parseNumber (fields[levelColumn], level) : NumberKind::notANumber;

        const auto where = "line " + std::to_string (lineNumber);
        // Checks run from form to value, so the message names the first kind of problem on the
        // line.
        if (frequencyKind == NumberKind::notANumber || levelKind == NumberKind::notANumber)
            return refused (where + " is not a frequency and a level: " + excerpt (line));
        if (frequencyKind == NumberKind::notFinite || levelKind == NumberKind::notFinite)
            return refused (where + " holds a value that is not a finite number: " + excerpt (line));
        if (frequency <= 0.0)
            return refused (where + " has a frequency of " + shown (frequency) + " Hz; frequencies must be above 0");
        if (!result.frequencyHz.empty() && frequency <= result.frequencyHz.back())
            return refused ("frequencies must increase from line to line, but " + where + " (" + shown (frequency) +
                            " Hz) follows " + shown (result.frequencyHz.back()) + " Hz");
        // Outside the band the correction is built from, a response may fall
        // away steeply (the published data holds treble roll-offs to -182 dB);
        // inside it, a level this far out means absolute SPL or another unit.
        const bool inBand = frequency >= kMeasurementLowestNeededHz && frequency <= kMeasurementHighestNeededHz;
        // Bounds are inclusive, so levels at exactly 20 Hz and 10 kHz fall under the 60 dB rule.
        if (inBand && std::abs (level) > kMaxMeasurementLevelDb)
            return refused (where + " has a level of " + shown (level) +
                            " dB; from 20 Hz to 10 kHz levels must lie within \xC2\xB1"
                            "60 dB (relative, about " +
                            "0 dB at 1 kHz)");
        if (std::abs (level) > kMaxOutOfBandLevelDb)
            return refused (where + " has a level of " + shown (level) + " dB, which no measurement reaches");

        result.frequencyHz.push_back (frequency);
        result.levelDb.push_back (level);
    }

    const auto count = result.frequencyHz.size();
    if (count < kMinMeasurementPoints)
        return refused ("the file holds " + std::to_string (count) + (count == 1 ? " point" : " points") +
                        " of measurement; at least " + std::to_string (kMinMeasurementPoints) + " are needed");

    // Frequencies increase, so front and back are the lowest and highest; the file must start at
    // or below 20 Hz and end at or above 10 kHz.
    if (result.frequencyHz.front() > kMeasurementLowestNeededHz ||
        result.frequencyHz.back() < kMeasurementHighestNeededHz)
        return refused ("the measurement covers " + shown (result.frequencyHz.front()) + " Hz to " +
                        shown (result.frequencyHz.back()) + " Hz; it must reach from 20 Hz to 10 kHz");

    return result;
}

} // namespace ostrelo::kv
