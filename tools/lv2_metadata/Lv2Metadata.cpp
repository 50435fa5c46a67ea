/*
 * Mends the Turtle text of an LV2 plug-in description, UI description and manifest as plain lines,
 * relying on the layout the generating helper writes. mendPluginDescription splits the file into
 * statements. It renumbers the scale points of each lv2:Parameter statement and drops its port
 * properties, then fixes the single plug-in statement's type and contact address.
 * mendUiDescription removes one item from each of two lists. mendManifest appends a statement for
 * the program property that the state refers to. Each function keeps the input's trailing newline
 * and throws Lv2MetadataError on any layout it does not recognise.
 */
#include "Lv2Metadata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <vector>

namespace kavorin_lv2
{

namespace
{
using Lines = std::vector<std::string>;

// A final newline yields no empty last line, while empty lines inside stay as empty strings:
// "a\n\nb\n" splits into a, an empty line and b. joinLines with endsWithNewline rebuilds the same
// text.
Lines splitLines (const std::string& text)
{
    Lines lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find ('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back (text.substr (start));
            break;
        }
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinLines (const Lines& lines, bool finalNewline)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        text += lines[i];
        if (i + 1 < lines.size() || finalNewline)
            text += '\n';
    }
    return text;
}

bool endsWithNewline (const std::string& text)
{
    return !text.empty() && text.back() == '\n';
}

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trimmed (const std::string& line)
{
    auto begin = line.begin();
    auto end = line.end();
    while (begin != end && isBlank (*begin))
        ++begin;
    while (end != begin && isBlank (*(end - 1)))
        --end;
    return {begin, end};
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** A Turtle statement in the helper's layout ends with " ." on its last line. */
bool endsStatement (const std::string& line)
{
    const auto t = trimmed (line);
    return t == "." || endsWith (t, " .") || endsWith (t, "\t.");
}

bool isSubjectLine (const std::string& line)
{
    // Subjects start in column zero. Indented continuation lines, @prefix lines, # comments and
    // empty lines are not subjects.
    return !line.empty() && !isBlank (line.front()) && line.front() != '@' && line.front() != '#';
}

/** The object of a one-line "predicate object ;" statement part, without its terminator. */
std::string objectAfter (const std::string& line, const std::string& predicate)
{
    // The predicate is assumed to open the trimmed line: "lv2:minimum 0 ;" with the predicate
    // lv2:minimum gives "0".
    auto rest = trimmed (trimmed (line).substr (predicate.size()));
    if (!rest.empty() && (rest.back() == ';' || rest.back() == '.' || rest.back() == ','))
        rest.pop_back();
    return trimmed (rest);
}

double numberAfter (const std::string& line, const std::string& predicate)
{
    const auto text = objectAfter (line, predicate);
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // strtod must consume the whole object, so "3 ;" gives 3, while an empty object or trailing
    // text throws.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite (value))
        throw Lv2MetadataError ("not a number in \"" + trimmed (line) + "\"");
    return value;
}

/** Splits the lines of a file into statements: each subject line with the
    lines up to the end of its statement; everything else (prefixes, blank
    lines) stands alone. */
std::vector<Lines> statementsOf (const Lines& lines)
{
    std::vector<Lines> statements;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (!isSubjectLine (lines[i]))
        {
            statements.push_back ({lines[i]});
            continue;
        }

        Lines statement{lines[i]};
        while (!endsStatement (statement.back()))
        {
            // A subject whose statement runs to the end of the file without a terminating period
            // throws instead of passing through.
            if (++i == lines.size())
                throw Lv2MetadataError ("the statement of " + statement.front() + " is not terminated");
            statement.push_back (lines[i]);
        }
        statements.push_back (statement);
    }
    return statements;
}

bool hasLine (const Lines& statement, const std::string& trimmedLine)
{
    return std::any_of (statement.begin(), statement.end(),
                        [&] (const std::string& l) { return trimmed (l) == trimmedLine; });
}

const std::string* findPredicate (const Lines& statement, const std::string& predicate)
{
    for (const auto& l : statement)
        if (startsWith (trimmed (l), predicate + " "))
            return &l;
    return nullptr;
}

std::string formatValue (double value)
{
    // Whole numbers print without decimals, so 3.0 becomes "3". Other values use std::to_string's
    // six decimals, so 0.5 becomes "0.500000".
    if (value == std::floor (value))
        return std::to_string ((long long) value);
    return std::to_string (value);
}

void mendParameter (Lines& statement)
{
    const auto* minimum = findPredicate (statement, "lv2:minimum");
    const auto* maximum = findPredicate (statement, "lv2:maximum");
    const auto numPoints = std::count_if (statement.begin(), statement.end(),
                                          [] (const std::string& l) { return startsWith (trimmed (l), "rdf:value "); });

    if (numPoints > 0)
    {
        if (minimum == nullptr || maximum == nullptr)
            throw Lv2MetadataError (statement.front() + " has scale points but no range");

        const double low = numberAfter (*minimum, "lv2:minimum");
        const double high = numberAfter (*maximum, "lv2:maximum");
        // The points must cover every whole value of the range exactly once: lv2:minimum 0 with
        // lv2:maximum 3 needs four points.
        if (low != std::floor (low) || high != std::floor (high) || high - low + 1.0 != (double) numPoints)
            throw Lv2MetadataError (statement.front() + " has " + std::to_string (numPoints) +
                                    " scale points for the range " + formatValue (low) + " to " + formatValue (high) +
                                    "; expected one per whole value");

        // The helper writes the points in order: point k stands for value low + k.
        double value = low;
        for (auto& line : statement)
        {
            if (!startsWith (trimmed (line), "rdf:value "))
                continue;
            const auto t = trimmed (line);
            // The line keeps its indentation and its ';' or '.' terminator, and only the value
            // changes: the third point of a range starting at 2 becomes rdf:value 4.
            const auto terminator = t.back() == ';' || t.back() == '.' ? std::string (" ") + t.back() : std::string();
            line = line.substr (0, line.find ("rdf:value ")) + "rdf:value " + formatValue (value) + terminator;
            value += 1.0;
        }
    }

    Lines kept;
    for (const auto& line : statement)
    {
        // Every lv2:portProperty line is dropped, including those of parameters without scale
        // points.
        if (!startsWith (trimmed (line), "lv2:portProperty "))
        {
            kept.push_back (line);
            continue;
        }
        // Dropping the line that carries the closing period would leave the statement
        // unterminated, so that layout throws.
        if (endsStatement (line))
            throw Lv2MetadataError (statement.front() + " ends with its port properties");
    }
    statement = kept;
}

void mendPlugin (Lines& statement, const std::string& contactEmail)
{
    bool typed = false, mailed = false;
    for (auto& line : statement)
    {
        const auto t = trimmed (line);
        // Only a line starting with "a " that names lv2:Plugin counts as the type line. " ,
        // doap:Project" is inserted right after lv2:Plugin, so "a lv2:Plugin ;" becomes "a
        // lv2:Plugin , doap:Project ;", and nothing is added when doap:Project is already there.
        if (startsWith (t, "a ") && t.find ("lv2:Plugin") != std::string::npos)
        {
            typed = true;
            if (t.find ("doap:Project") == std::string::npos)
            {
                const auto at = line.find ("lv2:Plugin") + std::string ("lv2:Plugin").size();
                line.insert (at, " , doap:Project");
            }
        }
        else if (startsWith (t, "foaf:mbox "))
        {
            mailed = true;
            const auto close = line.find ('>');
            if (line.find ('<') == std::string::npos || close == std::string::npos)
                throw Lv2MetadataError ("unexpected maintainer address: " + t);
            // The text before the first '<' and from the first '>' on is kept. Everything between
            // them becomes mailto: followed by contactEmail.
            line = line.substr (0, line.find ('<')) + "<mailto:" + contactEmail + line.substr (close);
        }
    }

    if (!typed)
        throw Lv2MetadataError ("the plug-in statement has no type line");
    if (!mailed)
        throw Lv2MetadataError ("the plug-in statement has no foaf:mbox");
}

/** Removes `object` from the list that follows a predicate standing alone on
    its line ("\tpredicate" then "\t\titem ," ... "\t\titem ;"). */
void removeFromList (Lines& lines, const std::string& predicate, const std::string& object)
{
    const auto head =
        std::find_if (lines.begin(), lines.end(), [&] (const std::string& l) { return trimmed (l) == predicate; });
    if (head == lines.end())
        throw Lv2MetadataError ("no " + predicate + " list");

    // The list runs from the line after the head to the first line that ends in ';' or ends the
    // statement. That last line's terminator is reused for the rebuilt list.
    const auto first = head + 1;
    auto last = first;
    while (last != lines.end() && !endsWith (trimmed (*last), ";") && !endsStatement (*last))
        ++last;
    if (last == lines.end())
        throw Lv2MetadataError ("the " + predicate + " list is not terminated");

    const auto terminator = trimmed (*last).back();
    const auto indent = first->substr (0, first->find_first_not_of (" \t"));
    std::vector<std::string> items;
    for (auto it = first; it <= last; ++it)
    {
        auto item = trimmed (*it);
        item.pop_back(); // its ',' or terminator
        items.push_back (trimmed (item));
    }

    // Every copy of object is removed. If it is absent, the list is rebuilt with the same items,
    // the first item's indentation and the original terminator.
    items.erase (std::remove (items.begin(), items.end(), object), items.end());
    if (items.empty())
        throw Lv2MetadataError ("the " + predicate + " list would be empty");

    Lines rewritten;
    for (std::size_t i = 0; i < items.size(); ++i)
        rewritten.push_back (indent + items[i] + (i + 1 < items.size() ? " ," : std::string (" ") + terminator));

    const auto at = lines.erase (first, last + 1);
    lines.insert (at, rewritten.begin(), rewritten.end());
}

bool declaresPrefix (const std::string& ttl, const std::string& prefix)
{
    // The prefix is matched after @prefix and any blanks, as in "@prefix doap:".
    return std::regex_search (ttl, std::regex ("@prefix[ \t]+" + prefix + ":"));
}
} // namespace

std::string mendPluginDescription (const std::string& ttl, const std::string& contactEmail)
{
    // The address is checked before it is spliced into the mbox line. The doap: prefix is required
    // because mendPlugin adds doap:Project.
    if (!isPlainEmailAddress (contactEmail))
        throw Lv2MetadataError ("\"" + contactEmail + "\" is not a plain e-mail address");
    if (!declaresPrefix (ttl, "doap"))
        throw Lv2MetadataError ("the plug-in description declares no doap: prefix");

    int numParameters = 0, numPlugins = 0;
    Lines out;
    // Each statement is a copy that may be mended before it is appended, so the output keeps the
    // original statement order.
    for (auto statement : statementsOf (splitLines (ttl)))
    {
        // This test runs first, so a statement with the exact line "a lv2:Parameter ;" is handled
        // as a parameter even if it also names lv2:Plugin.
        if (hasLine (statement, "a lv2:Parameter ;"))
        {
            mendParameter (statement);
            ++numParameters;
        }
        else if (std::any_of (statement.begin(), statement.end(),
                              [] (const std::string& l) {
                                  return startsWith (trimmed (l), "a ") &&
                                         trimmed (l).find ("lv2:Plugin") != std::string::npos;
                              }))
        {
            mendPlugin (statement, contactEmail);
            ++numPlugins;
        }
        out.insert (out.end(), statement.begin(), statement.end());
    }

    if (numPlugins != 1)
        throw Lv2MetadataError ("expected one plug-in statement, found " + std::to_string (numPlugins));
    if (numParameters == 0)
        throw Lv2MetadataError ("no lv2:Parameter statements found");
    return joinLines (out, endsWithNewline (ttl));
}

std::string mendUiDescription (const std::string& ttl)
{
    auto lines = splitLines (ttl);
    // A list that is missing, unterminated or would be left empty throws, so partly mended text is
    // never returned.
    removeFromList (lines, "lv2:extensionData", "ui:noUserResize");
    removeFromList (lines, "lv2:optionalFeature", "opts:interface");
    return joinLines (lines, endsWithNewline (ttl));
}

std::string mendManifest (const std::string& ttl)
{
    std::smatch key;
    // The match is the first line containing state:state with a bracketed IRI ending in :Program.
    // When there is none, the manifest is returned unchanged.
    if (!std::regex_search (ttl, key, std::regex ("state:state[^\\n]*<([^<>\\s]+:Program)>")))
        return ttl;

    const auto subject = "<" + key[1].str() + ">";
    // If the subject already stands alone on a line, the statement counts as present, so mending
    // the result again returns it unchanged.
    if (ttl.find ("\n" + subject + "\n") != std::string::npos)
        return ttl;
    // rdfs: must be declared because the appended statement uses rdfs:label and rdfs:comment.
    if (!declaresPrefix (ttl, "rdfs"))
        throw Lv2MetadataError ("the manifest declares no rdfs: prefix");

    // One blank line between the helper's last statement and this one.
    auto text = ttl;
    // Every trailing newline is stripped first, so any blank lines at the end of the input
    // collapse into the single blank line added below.
    while (endsWithNewline (text))
        text.pop_back();
    return text + "\n\n" + subject +
           "\n"
           "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
           "\trdfs:label \"program\" ;\n"
           "\trdfs:comment \"Number of the plug-in program that a preset selects.\" .\n";
}

bool isPlainEmailAddress (const std::string& address)
{
    // The local part allows letters, digits and ._%+-. The domain needs at least one dot and no
    // empty labels, so quoted local parts and bracketed domains fail. The regex is built once, as
    // a function-local static.
    static const std::regex plain ("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+");
    return std::regex_match (address, plain);
}

} // namespace kavorin_lv2
