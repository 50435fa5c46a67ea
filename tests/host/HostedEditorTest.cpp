// The built plug-in's window as a DAW shows it: the hosted Kavorin.vst3 opens
// its editor in a real X11 window (a virtual one under Xvfb when no display is
// given), at its fixed size, and draws into it.
#include "../support/PrivateXvfb.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

namespace juce
{
// The message loop's own single-step dispatcher. Modal loops are off in this
// build, so the test pumps the queue itself to let the windows map and paint.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

/** The few Xlib calls needed to look at the screen, loaded at run time like
    JUCE loads its own, so the test needs no X11 link dependency. */
struct Xlib
{
    void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    template <typename Fn>
    Fn symbol (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Fn> (dlsym (library, name)) : nullptr;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using DefaultRootWindow = unsigned long (*) (void*);
    using GetImage = void* (*) (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    using GetPixel = unsigned long (*) (void*, int, int);
    using DestroyImage = int (*) (void*);

    OpenDisplay openDisplay = symbol<OpenDisplay> ("XOpenDisplay");
    CloseDisplay closeDisplay = symbol<CloseDisplay> ("XCloseDisplay");
    DefaultRootWindow defaultRootWindow = symbol<DefaultRootWindow> ("XDefaultRootWindow");
    GetImage getImage = symbol<GetImage> ("XGetImage");
    GetPixel getPixel = symbol<GetPixel> ("XGetPixel");
    DestroyImage destroyImage = symbol<DestroyImage> ("XDestroyImage");

    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool usable() const
    {
        return openDisplay && closeDisplay && defaultRootWindow && getImage && getPixel && destroyImage;
    }

    bool canOpen (const juce::String& name) const
    {
        if (!usable())
            return false;
        auto* display = openDisplay (name.toRawUTF8());
        if (display == nullptr)
            return false;
        closeDisplay (display);
        return true;
    }

    /** What the X server shows in an area of the root window. */
    juce::Image grab (const juce::String& name, juce::Rectangle<int> area) const
    {
        auto* display = openDisplay (name.toRawUTF8());
        if (display == nullptr)
            return {};

        constexpr int zPixmap = 2;
        auto* image = getImage (display, defaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), ~0ul, zPixmap);
        juce::Image out;
        if (image != nullptr)
        {
            out = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    out.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xFF000000u | getPixel (image, x, y))));
            destroyImage (image);
        }
        closeDisplay (display);
        return out;
    }
};

/** A reachable X display: the one DISPLAY names, or an Xvfb started for this test.
    Our Xvfb runs with -terminate and this object holds one connection open, so
    the server quits on its own (removing its lock and socket) once the last
    client is gone, which is when this process's windows and JUCE have closed
    theirs - even if the process dies. */
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const Xlib& xlib) : x (xlib)
    {
        if (const char* given = std::getenv ("DISPLAY"); given != nullptr && *given != '\0')
        {
            name = given;
            if (!x.canOpen (name))
                problem = "DISPLAY=" + name + " cannot be opened";
            return;
        }

        if (!x.usable())
        {
            problem = "libX11 is not available";
            return;
        }

        const auto xvfb = findOnPath ("Xvfb");
        if (!xvfb.existsAsFile())
        {
            problem = "DISPLAY is unset and Xvfb is not installed (apt-get install xvfb)";
            return;
        }

        const auto candidate = startXvfbOnFreeDisplay (
            server, xvfb.getFullPathName(), {"-screen", "0", "1024x768x24", "-nolisten", "tcp", "-terminate"});
        if (candidate.isNotEmpty())
        {
            keepAlive = x.openDisplay (candidate.toRawUTF8());
            if (keepAlive != nullptr)
                name = candidate;
            else
                server.kill(); // never served a client, so it has nothing to clean up yet
        }

        if (keepAlive == nullptr)
        {
            problem = "Xvfb did not come up";
            return;
        }

        // JUCE connects to the X server at its first window, reading DISPLAY then.
        setenv ("DISPLAY", name.toRawUTF8(), 1);
    }

    ~VirtualDisplay()
    {
        if (keepAlive != nullptr)
            x.closeDisplay (keepAlive);
    }

    bool ready() const { return problem.isEmpty() && name.isNotEmpty(); }

    juce::String name, problem;

private:
    static juce::File findOnPath (const juce::String& program)
    {
        for (const auto& dir :
             juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            const auto file = juce::File (dir).getChildFile (program);
            if (file.existsAsFile())
                return file;
        }
        return {};
    }

    const Xlib& x;
    juce::ChildProcess server;
    void* keepAlive = nullptr;
};

int countNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += (std::abs ((int) p.getRed() - colour.getRed()) <= tolerance &&
                  std::abs ((int) p.getGreen() - colour.getGreen()) <= tolerance &&
                  std::abs ((int) p.getBlue() - colour.getBlue()) <= tolerance)
                     ? 1
                     : 0;
        }
    return n;
}
} // namespace

TEST (HostedEditor, OpensAFixed580By620WindowThatPaints)
{
    Xlib x;
    VirtualDisplay display (x);
    if (!display.ready())
        GTEST_SKIP() << "No X display for the hosted editor: " << display.problem;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = HostedPlugin::load (format, HostedPlugin::vst3Bundle(), 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 580);
    EXPECT_EQ (editor->getHeight(), 620);

    const juce::Point<int> origin (30, 40);
    editor->setTopLeftPosition (origin);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The window background is the editor's navy; the maker name and the mode
    // button's frame bring the accent green, the banner its orange.
    const int total = 580 * 620;
    const auto navy = juce::Colour (0xFF14181Eu), green = juce::Colour (0xFF42D36Bu),
               orange = juce::Colour (0xFFCB7B36u);
    auto painted = [&] (const juce::Image& image)
    {
        return image.isValid() && countNear (image, navy, 2) > total / 3 && countNear (image, green, 30) > 20 &&
               countNear (image, orange, 30) > 20;
    };

    // Mapping and painting take the message loop a while, longer on a busy
    // machine: look again until the window shows, within a generous bound.
    juce::Image shot;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    do
    {
        pumpMessages (100);
        shot = x.grab (display.name, {origin.x, origin.y, 580, 620});
    } while (!painted (shot) && juce::Time::getMillisecondCounter() < deadline);
    ASSERT_TRUE (shot.isValid());

    // The host's window takes the size the plug-in's view asks for.
    EXPECT_EQ (editor->getWidth(), 580);
    EXPECT_EQ (editor->getHeight(), 620);

    const auto dir = juce::File (KAVORIN_TEST_OUTPUT_DIR).getChildFile ("editor-shell");
    dir.createDirectory();
    auto file = dir.getChildFile ("hosted-editor.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    EXPECT_GT (countNear (shot, navy, 2), total / 3) << file.getFullPathName();
    EXPECT_GT (countNear (shot, green, 30), 20) << file.getFullPathName();
    EXPECT_GT (countNear (shot, orange, 30), 20) << file.getFullPathName();

    editor.reset();
    pumpMessages (200);
    instance.reset();
}
