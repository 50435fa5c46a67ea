// The tool's help, and its refusals: one line naming the problem, a non-zero exit.
#include "ToolProcess.h"

#include <gtest/gtest.h>

namespace
{
bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}
} // namespace

// Each case pairs an argument list with the text its help output must start with, so "--help",
// "help", "COMMAND --help", "-h" and "help COMMAND" are all expected to reach a usage line.
TEST (ToolCommandLine, HelpForTheToolAndEachCommand)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* usage;
    };
    // The plot case puts --help after two model names, so help is expected even when positional
    // arguments are already there.
    const Case cases[] = {{{"--help"}, "usage: kavorin COMMAND"},
                          {{"help"}, "usage: kavorin COMMAND"},
                          {{"models", "--help"}, "usage: kavorin models"},
                          {{"correction", "--help"}, "usage: kavorin correction SOURCE DESTINATION"},
                          {{"render", "-h"}, "usage: kavorin render SOURCE DESTINATION IN.wav OUT.wav"},
                          {{"plot", "hd 600", "flat", "--help"}, "usage: kavorin plot SOURCE DESTINATION OUT.png"},
                          {{"help", "render"}, "usage: kavorin render"}};

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 0) << c.usage;
        // rfind from position 0 returns 0 only when out begins with usage, so this is a prefix
        // test and the rest of the help text may change freely.
        EXPECT_EQ (run.out.rfind (c.usage, 0), 0u) << run.out;
        // Help is written to standard output only; any text on standard error fails the case.
        EXPECT_TRUE (run.err.empty()) << run.err;
    }

    // The JSON's sign for the attenuation is written down where scripts look.
    EXPECT_TRUE (
        contains (runTool ({"correction", "--help"}).out, "\"safetyAttenuationDb\" is the attenuation itself"));
}

// Exit code 2 marks a fault in the arguments themselves, and 1 marks a request that parses but
// names nothing real. Examples are an unmatched model, "flat" given as a source, or a parameter
// number past the last one.
TEST (ToolCommandLine, BadInputGivesOneLineNamingTheProblem)
{
    ScratchFolder scratch;
    const auto png = scratch.path ("graph.png");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The out-of-range cases probe one past the end on each side: "#330" for sources and "#409"
    // for destinations. The messages then state the valid range, with #0 on the destination side
    // being FLAT.
    const Case cases[] = {
        {{"frobnicate"}, 2, "kavorin: unknown command \"frobnicate\""},
        {{"help", "frobnicate"}, 2, "kavorin: unknown command \"frobnicate\""},
        {{"correction", "hd 600"}, 2, "kavorin: missing arguments; usage: kavorin correction"},
        {{"correction", "hd 600", "flat", "extra"}, 2, "kavorin: too many arguments (\"extra\" is extra)"},
        {{"correction", "hd 600", "flat", "--loud"}, 2, "kavorin: unknown option --loud"},
        {{"correction", "hd 600", "flat", "--rate"}, 2, "kavorin: --rate needs a value"},
        {{"correction", "hd 600", "flat", "--rate", "fast"}, 2, "kavorin: --rate needs a number"},
        {{"correction", "hd 600", "flat", "--rate", "-48000"}, 2, "kavorin: --rate needs a number"},
        {{"correction", "hd 600", "flat", "--rate=nan"}, 2, "kavorin: --rate needs a number"},
        {{"correction", "hd 600", "flat", "--rate", "48000x"}, 2, "kavorin: --rate needs a number"},
        {{"correction", "hd 600", "flat", "--json=yes"}, 2, "kavorin: --json takes no value"},
        {{"correction", "no such phones", "flat"}, 1, "kavorin: no source model matches \"no such phones\""},
        {{"correction", "flat", "flat"}, 1, "kavorin: no source model matches \"flat\""},
        {{"correction", "hd 600", "zzzz"}, 1, "kavorin: no destination model matches \"zzzz\""},
        {{"correction", "#330", "flat"},
         1,
         "kavorin: \"#330\" is not a source parameter number; they run from #0 to #329"},
        {{"correction", "hd 600", "#409"},
         1,
         "kavorin: \"#409\" is not a destination parameter number; they run from #0 (FLAT) to #408"},
        {{"models", "--brand", "Nobody"}, 1, "kavorin: no source brand is called \"Nobody\""},
        {{"models", "zzzz"}, 1, "kavorin: no source model matches \"zzzz\""},
        {{"plot", "hd 600", "flat", png, "--width", "12"}, 2, "kavorin: --width needs a whole number from 200"},
        {{"plot", "hd 600", "flat", png, "--height", "2.5"}, 2, "kavorin: --height needs a whole number"},
        {{"plot", "hd 600", "flat", scratch.path ("graph.jpg")}, 2, "kavorin: the output must be a .png file"},
        {{"plot", "hd 600", "flat", png, "--mode", "loud"}, 2, "kavorin: --mode must be destination or headphones"},
        {{"render", "hd 600", "flat", "in.wav", "out.mp3"}, 2, "kavorin: the output must be a .wav file"},
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.message;
        const auto lines = run.errLines();
        // ASSERT stops this case when standard error is not exactly one line, so lines[0] below is
        // never read out of range.
        ASSERT_EQ (lines.size(), 1u) << run.err;
        EXPECT_EQ (lines[0].rfind (c.message, 0), 0u) << lines[0];
        EXPECT_TRUE (run.out.empty()) << run.out;
    }
    // None of the plot refusals may leave graph.png behind, including the ones whose only fault is
    // an option given after the output path.
    EXPECT_FALSE (scratch.file ("graph.png").exists());
}

TEST (ToolCommandLine, NoCommandPrintsTheUsageAsAnError)
{
    // An empty argument list counts as a usage error: exit 2, with the usage on standard error and
    // nothing on standard output.
    const auto run = runTool ({});
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (contains (run.err, "usage: kavorin COMMAND"));
    EXPECT_TRUE (run.out.empty());
}

TEST (ToolCommandLine, AModelNameThatMatchesSeveralListsThemAndFails)
{
    const auto run = runTool ({"correction", "sennheiser hd 6", "flat"});
    EXPECT_EQ (run.exitCode, 1);
    const auto lines = run.errLines();
    // The summary line plus at least two candidate lines, since the words are meant to match more
    // than one model.
    ASSERT_GE (lines.size(), 3u) << run.err;
    EXPECT_EQ (lines[0].rfind ("kavorin: \"sennheiser hd 6\" matches ", 0), 0u) << lines[0];
    EXPECT_TRUE (contains (lines[0], " source models; name one by id, full name or more words")) << lines[0];
    // Each candidate line is indented by two spaces and gives the model id followed by its full
    // name. The newline check pins the name at the end of its line.
    EXPECT_TRUE (contains (run.err, "  sennheiser-hd-600-over-ear-7068c21c ")) << run.err;
    EXPECT_TRUE (contains (run.err, " Sennheiser HD 600\n")) << run.err;
    EXPECT_TRUE (contains (run.err, "Sennheiser HD 650")) << run.err;
    EXPECT_TRUE (run.out.empty());
}
