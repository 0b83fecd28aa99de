#pragma once
// The host's own commands, one function each; BuiltinCommands.cpp lists
// them with their usage.
#include <string>
#include <vector>

#include "base/Result.h"

namespace host {

class Host;
using Args = std::vector<std::string>;

Status selectCommand(Host& host, const Args& args);
Status colorsCommand(Host& host, const Args& args);
Status clearColorsCommand(Host& host, const Args& args);
Status loadPluginCommand(Host& host, const Args& args);
Status unloadPluginCommand(Host& host, const Args& args);
Status helpCommand(Host& host, const Args& args);
Status listCommand(Host& host, const Args& args);
Status infoCommand(Host& host, const Args& args);
Status importCommand(Host& host, const Args& args);
Status saveCommand(Host& host, const Args& args);
Status renderCommand(Host& host, const Args& args);
Status checkCommand(Host& host, const Args& args);
Status compareCommand(Host& host, const Args& args);
Status sheetCommand(Host& host, const Args& args);

}  // namespace host
