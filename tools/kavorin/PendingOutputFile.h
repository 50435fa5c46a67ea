#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kavorin_tool
{

/** An output file that is written into a hidden file beside the target and
    only replaces the target once it is complete, so a failed command never
    leaves half a file or destroys the one that was there. */
class PendingOutputFile
{
public:
    /** Throws a CommandError when the target is a folder or its folder is missing. */
    explicit PendingOutputFile (const juce::File& target);

    /** Throws a CommandError naming the target when the file cannot be created. */
    std::unique_ptr<juce::FileOutputStream> openStream() const;

    /** Moves the finished file into place; throws a CommandError on failure. */
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
};

} // namespace kavorin_tool
