#pragma once

#include <juce_core/juce_core.h>

namespace ostrelo::kv::test
{
/** A fresh folder under the system's temporary folder, removed with everything in it. */
class TempFolder
{
public:
    TempFolder() :
        root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("kavorin-storage-test", "", false))
    {
        root.createDirectory();
    }

    ~TempFolder() { root.deleteRecursively(); }

    const juce::File& path() const { return root; }

private:
    juce::File root;
};
} // namespace ostrelo::kv::test
