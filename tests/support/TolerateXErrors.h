#pragma once

#include <dlfcn.h>

/** When a display is reachable (a developer's desktop, an Xvfb on DISPLAY),
    components that open windows (alerts, the picker's info box, a hosted
    editor) really put them on it. A bare X server has no window manager, so
    some of the atoms JUCE sets on a top-level window don't exist. A DAW or a
    JUCE application installs an X error handler that logs such errors; the
    test programs are neither, and Xlib's default handler would end the whole
    program. The errors arrive whenever JUCE next talks to the server, so the
    handler is set once, before JUCE opens a connection, for the whole process. */
inline void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
