#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kavorin_tool
{

/** An output file that is written into a hidden file beside the target and
    only replaces the target once it is complete, so a failed command never
    leaves half a file or destroys the one that was there. A target that is a
    symbolic link is written through: the file the link points to is
    replaced and the link stays. An existing read-only file is refused. */
/** The file a path ends at once every symbolic link on it is followed;
    throws a CommandError when the links go round in a loop. */
juce::File withLinksFollowed (const juce::File& file);

class PendingOutputFile
{
public:
    /** Throws a CommandError when the target is a folder, its folder is
        missing, it is read-only or its links go round in a loop. */
    explicit PendingOutputFile (const juce::File& target);

    /** Throws a CommandError naming the target when the file cannot be created. */
    std::unique_ptr<juce::FileOutputStream> openStream() const;

    /** Moves the finished file into place, keeping the permissions of the
        file it replaces; throws a CommandError on failure. */
    void commit();

private:
    juce::File target;      ///< as the user named it, for messages
    juce::File destination; ///< the file really written: the target with its links followed
    juce::TemporaryFile temporary;
};

} // namespace kavorin_tool
