/*
 * Starts each program with fork and execve and records its pid in `children`, so that hasEnded can
 * later reap it with a non-blocking waitpid and keep its status. waitForEnd polls hasEnded every
 * 10 ms until a deadline. stop sends a signal and escalates to SIGKILL after five seconds. run
 * chains start, waitForEnd and stop, then reads back the stdout file. PATH is searched in the
 * parent, so the child only opens files and calls execve. The destructor stops every child that
 * has not been reaped with SIGTERM.
 */
#include "ChildProcesses.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Folds a waitpid status into one number: an exit code is returned as it is, and a signal becomes
// 128 plus its number, so a child ended by SIGKILL (9) reports 137.
int statusOf (int raw)
{
    return WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
}

// The null-terminated array execve needs; its pointers point into `strings`, so that vector must
// stay alive and unresized until the exec.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back (s.data());
    p.push_back (nullptr);
    return p;
}

/** The program's path from PATH in `environment`, looked up before fork. */
std::string onPath (const std::string& program, const std::vector<std::string>& environment)
{
    // A name with a slash is already a path and is used as given.
    if (program.find ('/') != std::string::npos)
        return program;
    // Only the PATH entry of the child's environment is searched, not the test program's own PATH.
    for (const auto& e : environment)
        if (e.rfind ("PATH=", 0) == 0)
        {
            std::istringstream dirs (e.substr (5));
            // Directories are tried in order and the first executable hit wins: with
            // PATH=/usr/local/bin:/usr/bin and the program in both, /usr/local/bin/program is
            // used.
            for (std::string dir; std::getline (dirs, dir, ':');)
            {
                const auto candidate = dir + "/" + program;
                if (::access (candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
        }
    // When nothing is found, the bare name goes to execve, which does no PATH search of its own;
    // if the exec fails, the child exits with 127.
    return program;
}
} // namespace

// Each stop can take up to ten seconds: five after SIGTERM, then five after SIGKILL.
ChildProcesses::~ChildProcesses()
{
    for (auto& c : children)
        if (!c.reaped)
            stop (c.pid, SIGTERM);
}

pid_t ChildProcesses::start (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                             const std::string& stdoutPath, const std::string& stderrPath)
{
    // args[0] is read unchecked, so `args` must not be empty; the copies and pointer arrays are
    // built before fork so the child only uses memory that is already prepared.
    auto argStore = args;
    argStore[0] = onPath (args[0], environment);
    auto envStore = environment;
    const auto argv = pointersTo (argStore);
    const auto envp = pointersTo (envStore);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG covers only a parent death after it is set; if the parent ended before
        // that, the child has been reparented, getppid differs, and it exits instead of running
        // on.
        if (::getppid() != parent)
            ::_exit (127);
        // Stdin comes from /dev/null, so a child that reads input gets end of file instead of
        // waiting.
        const int in = ::open ("/dev/null", O_RDONLY);
        const int out = ::open (stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed open ends the child with 127, the same code as a failed exec, and hasEnded
        // reports it that way.
        if (in < 0 || out < 0 || err < 0)
            ::_exit (127);
        ::dup2 (in, STDIN_FILENO);
        ::dup2 (out, STDOUT_FILENO);
        ::dup2 (err, STDERR_FILENO);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    // A failed fork returns -1 and records nothing.
    if (pid > 0)
        children.push_back ({pid, false, -1});
    return pid;
}

// The returned pointer stays valid only until the next start pushes into `children`.
ChildProcesses::Child* ChildProcesses::find (pid_t pid)
{
    for (auto& c : children)
        if (c.pid == pid)
            return &c;
    return nullptr;
}

bool ChildProcesses::hasEnded (pid_t pid, int& status)
{
    auto* c = find (pid);
    // An unknown pid counts as ended and leaves `status` as the caller passed it.
    if (c == nullptr)
        return true;
    if (!c->reaped)
    {
        int raw = 0;
        // With WNOHANG, a return of 0 means the child is still running, so `reaped` stays false.
        const pid_t r = ::waitpid (pid, &raw, WNOHANG);
        if (r == pid)
            c->reaped = true, c->status = statusOf (raw);
        else if (r < 0 && errno == ECHILD)
            c->reaped = true;
    }
    status = c->status;
    return c->reaped;
}

bool ChildProcesses::waitForEnd (pid_t pid, int& status, Clock::time_point deadline)
{
    // The deadline is checked only after a failed poll, so a process that has ended reports true
    // even when the deadline has passed.
    while (!hasEnded (pid, status))
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

void ChildProcesses::stop (pid_t pid, int signal)
{
    int status = 0;
    // A process that has already been reaped gets no signal, which keeps a pid that may have been
    // reused from being hit.
    if (hasEnded (pid, status))
        return;
    ::kill (pid, signal);
    if (!waitForEnd (pid, status, Clock::now() + std::chrono::seconds (5)))
    {
        ::kill (pid, SIGKILL);
        waitForEnd (pid, status, Clock::now() + std::chrono::seconds (5));
    }
}

ChildProcesses::Finished ChildProcesses::run (const std::vector<std::string>& args,
                                              const std::vector<std::string>& environment,
                                              const std::string& scratchFolder, Clock::time_point deadline)
{
    // The counter is static and shared by every ChildProcesses in the process, so each run gets
    // its own pair of files.
    static int counter = 0;
    const auto base = scratchFolder + "/command-" + std::to_string (++counter);
    Finished finished;
    const pid_t pid = start (args, environment, base + ".out", base + ".err");
    // When start fails, the result is exited false, status -1 and empty output.
    if (pid < 0)
        return finished;
    finished.exited = waitForEnd (pid, finished.status, deadline);
    if (!finished.exited)
        stop (pid, SIGKILL);
    // Stderr stays in its .err file; only stdout is read back.
    std::ifstream in (base + ".out");
    std::stringstream text;
    text << in.rdbuf();
    finished.out = text.str();
    return finished;
}
