#include "PendingOutputFile.h"

#include "CommandLine.h"

namespace kavorin_tool
{

namespace
{
std::string pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}
} // namespace

PendingOutputFile::PendingOutputFile (const juce::File& file) :
    target (file), temporary (file, juce::TemporaryFile::useHiddenFile)
{
    if (target.isDirectory())
        throw failure ("cannot write " + pathOf (target) + ": it is a folder");
    if (!target.getParentDirectory().isDirectory())
        throw failure ("cannot write " + pathOf (target) + ": folder " + pathOf (target.getParentDirectory()) +
                       " does not exist");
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
    if (!temporary.overwriteTargetFileWithTemporary())
        throw failure ("cannot write " + pathOf (target) + ": replacing the file failed");
}

} // namespace kavorin_tool
