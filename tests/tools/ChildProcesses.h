#pragma once

// Background programs for tests that drive outside daemons (PipeWire and its
// tools): each runs with an environment of the test's choosing and its output
// in files, and none outlives the test. A process still running when its
// ChildProcesses goes away is stopped (SIGTERM, then SIGKILL); one whose
// test process dies gets SIGKILL from the kernel.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcesses
{
public:
    using Clock = std::chrono::steady_clock;

    struct Finished
    {
        bool exited = false; ///< false: it was still running at the deadline and was killed
        int status = -1;     ///< exit status, or 128 + signal
        std::string out;     ///< what it printed on stdout
    };

    ChildProcesses() = default;
    ChildProcesses (const ChildProcesses&) = delete;
    ChildProcesses& operator= (const ChildProcesses&) = delete;
    ~ChildProcesses();

    /** Starts `args` (args[0] found on PATH) with exactly `environment`,
        stdout and stderr going to the two files. Returns the pid, or -1. */
    pid_t start (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::string& stdoutPath, const std::string& stderrPath);

    /** Runs a short command to its end and returns what it printed; a
        command still running at the deadline is killed. */
    Finished run (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::string& scratchFolder, Clock::time_point deadline);

    /** True once the process has ended; `status` then holds its exit status. */
    bool hasEnded (pid_t pid, int& status);

    /** Waits for the process to end by itself, polling, until the deadline. */
    bool waitForEnd (pid_t pid, int& status, Clock::time_point deadline);

    /** Sends `signal` and waits up to five seconds, then kills it. */
    void stop (pid_t pid, int signal);

private:
    struct Child
    {
        pid_t pid;
        bool reaped;
        int status;
    };
    std::vector<Child> children;
    Child* find (pid_t pid);
};
