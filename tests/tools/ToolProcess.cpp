/*
 * Starts the built tool as a child process and captures what it prints, and supplies a
 * scratch-folder helper and a source-model lookup for the tests. runTool spawns the binary with
 * stdin on /dev/null, stdout and stderr redirected into files inside its own ScratchFolder, and
 * the display variables removed from the environment. It then waits for the child and reads both
 * files into a ToolRun, whose line accessors split that captured text. Each ScratchFolder gets a
 * folder named by process id and a per-process counter, emptied when created and deleted with the
 * object.
 */
#include "ToolProcess.h"

#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    juce::StringArray parts;
    parts.addLines (juce::String::fromUTF8 (text.c_str()));
    for (const auto& line : parts)
        lines.push_back (line.toStdString());
    // Trailing empty lines are dropped, so output ending in a newline has no empty last element
    // and empty text gives no lines.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string readAll (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data.toString().toStdString();
}
} // namespace

std::vector<std::string> ToolRun::errLines() const
{
    return splitLines (err);
}

std::vector<std::string> ToolRun::outLines() const
{
    return splitLines (out);
}

ToolRun runTool (const std::vector<std::string>& args)
{
    ScratchFolder capture;
    const auto outPath = capture.path ("stdout"), errPath = capture.path ("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // stdin comes from /dev/null, so the tool never waits on the test's input; stdout and stderr
    // go to files truncated when opened.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argStore owns the strings for the whole spawn because argv only points into them; argv[0] is
    // the built binary's path, and the array ends with a null pointer as exec requires.
    std::vector<std::string> argStore{KAVORIN_TOOL};
    argStore.insert (argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<char*> env;
    // The child inherits the test's environment minus DISPLAY and WAYLAND_DISPLAY; the pointers
    // borrow environ's own strings.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0 && std::strncmp (*e, "WAYLAND_DISPLAY=", 16) != 0)
            env.push_back (*e);
    env.push_back (nullptr);

    ToolRun run;
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, hence strerror(spawned); on
    // failure the run keeps exitCode -1 and empty output.
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start " << KAVORIN_TOOL << ": " << std::strerror (spawned);
        return run;
    }

    int status = 0;
    waitpid (pid, &status, 0);
    // A child killed by a signal reports 128 plus the signal number, as shells do, e.g. 137 for
    // signal 9.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    // The files are read only after waitpid, once the child has stopped writing; the capture
    // folder is deleted when this function returns.
    run.out = readAll (capture.file ("stdout"));
    run.err = readAll (capture.file ("stderr"));
    return run;
}

ScratchFolder::ScratchFolder()
{
    // ctest runs several test processes at once: the pid keeps their folders apart.
    static int counter = 0;
    folder = juce::File (KAVORIN_TEST_OUTPUT_DIR)
                 .getChildFile ("tools")
                 .getChildFile ("run-" + juce::String (getpid()) + "-" + juce::String (++counter));
    // Deleting first clears anything left at the same path by an earlier process that had the same
    // id.
    folder.deleteRecursively();
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

int sourceIndexOf (const char* name)
{
    // Linear search comparing each display name exactly as UTF-8; the first match wins.
    for (int i = 0; i < ostrelo::kv::kNumSourceProfiles; ++i)
        if (juce::String::fromUTF8 (ostrelo::kv::kSourceProfiles[(std::size_t) i].name) == name)
            return i;
    return -1;
}
