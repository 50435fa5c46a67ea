#pragma once

// Every test program runs with a home folder of its own, so the editor's
// per-user state file never touches the real user's and each program starts
// from a clean state. The notice is marked as just checked, so no editor built
// in a test reaches for the network unless the test asks it to.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

class TestHome
{
public:
    TestHome()
    {
        std::string pattern = "/tmp/kavorin-test-home-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        ::setenv ("HOME", path.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);

        resetUiState();
    }

    ~TestHome() { juce::File (path).deleteRecursively(); }

    /** Puts back the state every test program starts with: no recent models,
        the default notice, and a notice check that is not due. */
    static void resetUiState()
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Ostrelo")
                                .getChildFile ("Kavorin");
        folder.createDirectory();
        folder.getChildFile ("ui-state.json")
            .replaceWithText ("{\"noticeLastCheckMs\": " + juce::String (juce::Time::currentTimeMillis()) + "}");
    }

private:
    std::string path;
};
