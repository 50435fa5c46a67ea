#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** What one run of the built `kavorin` binary printed and returned. */
struct ToolRun
{
    int exitCode = -1;
    std::string out, err;

    /** stderr's lines; an error report is exactly one of them (plus any listing after it). */
    std::vector<std::string> errLines() const;
    std::vector<std::string> outLines() const;
};

/** Runs the tool as a separate process, with no display in its environment
    so that every command proves it works headless. */
ToolRun runTool (const std::vector<std::string>& args);

/** A fresh folder under the build's test-output folder, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    juce::File folder;
};

/** Source index of the model with exactly this display name, or -1. */
int sourceIndexOf (const char* name);
