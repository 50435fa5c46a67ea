// kavorin: the plug-in's catalogue, correction, audio path and graph on the command line.
#include "CommandLine.h"
#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iostream>

namespace
{
using namespace kavorin_tool;

// Printed on stdout for --help, and on stderr with the usage status when no command is given.
const char* const toolHelp = R"(usage: kavorin COMMAND [ARGUMENTS...]

Kavorin's headphone correction on the command line: the same catalogue,
search, correction and audio processing as the plug-in.

commands:
  models [WORDS...] [--destination]        list and search the headphone models
  correction SOURCE DESTINATION [--json]   the correction's band gains and figures
  render SOURCE DESTINATION IN.wav OUT.wav process a WAV file through the plug-in
  plot SOURCE DESTINATION OUT.png          draw the window's correction graph
  export SOURCE DESTINATION --format F OUT the correction for PipeWire, Equalizer
                                           APO, EasyEffects or a convolver
  prepare FILE [--form FORM] [--json]      what a measurement file gives when imported

Name models by id, full name, words that match one model ("hd 600",
"hd600": case, spaces and hyphens do not matter) or host parameter number
("#25", the index kavorin models prints), and the destination "flat" for a
neutral response. With --source-file F or --destination-file F, a
measurement file stands for a model. Run "kavorin COMMAND --help" for a
command's options.

Exit status: 0 on success, 1 when the job failed (unknown model, unreadable
or unwritable file), 2 when the command line is wrong.
)";

// help holds the address of a command's help pointer, not its value: exportHelp is set during
// start-up from a string built at run time, so the table reads it only when help is asked for,
// after start-up is done.
struct Command
{
    const char* name;
    int (*run) (const std::vector<std::string>&);
    const char* const* help;
};

const Command commands[] = {{"models", runModels, &modelsHelp}, {"correction", runCorrection, &correctionHelp},
                            {"render", runRender, &renderHelp}, {"plot", runPlot, &plotHelp},
                            {"export", runExport, &exportHelp}, {"prepare", runPrepare, &prepareHelp}};

// Exact, case-sensitive match of the name; nullptr when no command has it.
const Command* findCommand (const std::string& name)
{
    for (const auto& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

int run (const std::vector<std::string>& args)
{
    if (args.empty())
    {
        std::cerr << toolHelp;
        return exitUsage;
    }

    const auto& first = args.front();
    // "--help", "-h" and "help" are alike; "kavorin help export" prints that command's help, and
    // an unknown command after them is a usage error.
    if (first == "--help" || first == "-h" || first == "help")
    {
        if (args.size() > 1)
        {
            if (const auto* command = findCommand (args[1]))
            {
                std::cout << *command->help;
                return exitOk;
            }
            throw usageError ("unknown command " + quoted (args[1]) + " (see: kavorin --help)");
        }
        std::cout << toolHelp;
        return exitOk;
    }
    if (first == "--version")
    {
        std::cout << "kavorin " << KAVORIN_VERSION << '\n';
        return exitOk;
    }

    const auto* command = findCommand (first);
    if (command == nullptr)
        throw usageError ("unknown command " + quoted (first) + " (see: kavorin --help)");
    // The command sees only the words after its own name.
    return command->run ({args.begin() + 1, args.end()});
}
} // namespace

int main (int argc, char** argv)
{
    // The processor and the graph need JUCE's message manager and GUI
    // singletons; neither opens a window, so no display is needed.
    juce::ScopedJuceInitialiser_GUI juceSystem;

    // argv[0], the program's path, is left out.
    const std::vector<std::string> args (argv + 1, argv + argc);
    try
    {
        return run (args);
    }
    catch (const CommandError& e)
    {
        // details carries extra lines, such as the listing of models an ambiguous name matched,
        // printed after the message.
        std::cerr << "kavorin: " << e.what() << '\n' << e.details;
        // The error chooses the status: usage errors give the usage code and job failures
        // exitFailure.
        return e.exitStatus;
    }
    catch (const std::exception& e)
    {
        // Any other exception is a job failure, with status 1.
        std::cerr << "kavorin: " << e.what() << '\n';
        return exitFailure;
    }
}
