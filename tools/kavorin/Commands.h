#pragma once

#include <string>
#include <vector>

namespace kavorin_tool
{

/** Each command gets the arguments after its name and returns the exit
    status; problems are thrown as CommandError. */
int runModels (const std::vector<std::string>& args);
int runCorrection (const std::vector<std::string>& args);
int runRender (const std::vector<std::string>& args);
int runPlot (const std::vector<std::string>& args);
int runExport (const std::vector<std::string>& args);
int runPrepare (const std::vector<std::string>& args);

/** Help texts, shared by "--help" and "kavorin help COMMAND". */
extern const char* const modelsHelp;
extern const char* const correctionHelp;
extern const char* const renderHelp;
extern const char* const plotHelp;
extern const char* const exportHelp;
extern const char* const prepareHelp;

} // namespace kavorin_tool
