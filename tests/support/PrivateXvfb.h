#pragma once

// ctest runs test programs side by side, and several of them may want an X
// server of their own. Choosing a free display number by looking for lock
// files races: two processes see the same number free, one server fails, and
// its process ends up on the other's server, which goes away when that process
// ends. Xvfb's -displayfd makes the server pick and lock a free number itself
// and report it once it accepts connections.
#include <juce_core/juce_core.h>

/** Starts `xvfb` with `options` on a display number of its own choosing.
    Returns ":N" once the server accepts connections, or an empty string (and
    no server running) when it did not come up. */
inline juce::String startXvfbOnFreeDisplay (juce::ChildProcess& server, const juce::String& xvfb,
                                            const juce::StringArray& options)
{
    juce::StringArray arguments{xvfb, "-displayfd", "1"};
    arguments.addArray (options);
    if (!server.start (arguments, juce::ChildProcess::wantStdOut))
        return {};

    // The number arrives on stdout, ended by a newline; a server that fails
    // closes the pipe instead.
    juce::String number;
    char c = 0;
    while (number.length() < 8 && server.readProcessOutput (&c, 1) == 1 && c != '\n')
        number += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

    if (c != '\n' || number.isEmpty() || !number.containsOnly ("0123456789"))
    {
        server.kill();
        return {};
    }
    return ":" + number;
}
