#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace ostrelo::kv::test
{
/** A fresh folder under the system's temporary folder, removed with everything in it.

    ctest runs the tests of one program as parallel processes. mkdtemp picks the
    name and creates the folder in one step, so two of them can never end up
    sharing (and deleting) one folder. */
class TempFolder
{
public:
    TempFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kavorin-storage-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        root = juce::File (pattern);
    }

    ~TempFolder() { root.deleteRecursively(); }

    const juce::File& path() const { return root; }

private:
    juce::File root;
};
} // namespace ostrelo::kv::test
