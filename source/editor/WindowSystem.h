#pragma once

#include <cstdlib>

/** True when a message box can be opened. A headless render host on X11 has no
    display, and JUCE would take the whole process down trying to open a window
    there; such a host simply gets no box. */
inline bool windowSystemIsAvailable()
{
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
#else
    return true;
#endif
}
