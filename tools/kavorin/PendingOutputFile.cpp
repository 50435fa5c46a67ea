/*
 * Checks an output path before anything is written, sends the data to a hidden temporary file
 * beside the link-resolved destination, and only then swaps that file in. The constructor resolves
 * symbolic links, refuses folders, missing parent folders and read-only files, and creates the
 * juce::TemporaryFile. openStream opens that temporary file. commit copies the old file's
 * permission bits onto it and then replaces the destination. The caller must finish and close the
 * stream before calling commit.
 */
#include "PendingOutputFile.h"

#include "CommandLine.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavorin_tool
{

namespace
{
std::string pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

/** True for an existing file that must not be changed: no one may write it,
    or this user may not. (root may write anything, so the mode bits count too.) */
bool isReadOnly (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile() && !file.hasWriteAccess();
#else
    // If stat fails, as it does for a file that does not exist, the file counts as not read-only.
    // A file with no write bit at all is refused even where access() alone would let root write
    // it.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
#endif
}

void copyPermissions ([[maybe_unused]] const juce::File& from, [[maybe_unused]] const juce::File& to)
{
#if !JUCE_WINDOWS
    struct stat info
    {
    };
    if (::stat (from.getFullPathName().toRawUTF8(), &info) == 0)
        ::chmod (to.getFullPathName().toRawUTF8(), info.st_mode & 07777);
#endif
}
} // namespace

juce::File withLinksFollowed (const juce::File& file)
{
    auto f = file;
    for (int hops = 0; f.isSymbolicLink(); ++hops)
    {
        // The check comes before each hop, so a chain of exactly 40 links still resolves. Only a
        // 41st link, or a loop, throws.
        if (hops == 40)
            throw failure ("cannot use " + pathOf (file) + ": its symbolic links go round in a loop");
        f = f.getLinkedTarget();
    }
    return f;
}

PendingOutputFile::PendingOutputFile (const juce::File& file) :
    target (file), destination (withLinksFollowed (file)), temporary (destination, juce::TemporaryFile::useHiddenFile)
{
    if (destination.isDirectory())
        throw failure ("cannot write " + pathOf (target) + ": it is a folder");
    if (!destination.getParentDirectory().isDirectory())
        throw failure ("cannot write " + pathOf (target) + ": folder " + pathOf (destination.getParentDirectory()) +
                       " does not exist");
    if (destination.existsAsFile() && isReadOnly (destination))
        throw failure ("cannot write " + pathOf (target) + ": the file is read-only");
}

std::unique_ptr<juce::FileOutputStream> PendingOutputFile::openStream() const
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        throw failure ("cannot write " + pathOf (target) + ": " + stream->getStatus().getErrorMessage().toStdString());
    return stream;
}

void PendingOutputFile::commit()
{
    if (destination.existsAsFile())
        copyPermissions (destination, temporary.getFile());
    if (!temporary.overwriteTargetFileWithTemporary())
        throw failure ("cannot write " + pathOf (target) + ": replacing the file failed");
}

} // namespace kavorin_tool
