#pragma once

#include "catalogue/ModelSearch.h"

#include <string>

namespace kavorin_tool
{

/** A model named on the command line, resolved on one side of the catalogue. */
struct NamedModel
{
    ostrelo::kv::ModelSide side;
    int index;         ///< result index; destination 0 is FLAT
    std::string label; ///< display name, "FLAT" for FLAT
    std::string id;    ///< empty for FLAT
};

/** Resolves a SOURCE or DESTINATION argument. An unknown name throws a
    failure naming the argument; a name that several models match prints them
    (ranked as the picker ranks them) to stderr and then throws. */
NamedModel resolveModelArgument (ostrelo::kv::ModelSide side, const std::string& text);

/** Text for the model in listings and messages. */
std::string sideName (ostrelo::kv::ModelSide side);

} // namespace kavorin_tool
