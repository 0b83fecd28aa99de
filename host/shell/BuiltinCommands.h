#pragma once
#include <string>
#include <vector>

namespace host {

class Host;

// Adds the host's own commands (select, colors, clearColors, ls, info,
// import, save, render, check, compare, sheet, loadPlugin, unloadPlugin,
// help) to its registry.
void registerBuiltinCommands(Host& host);

// Their names, in the order registerBuiltinCommands adds them (help lists
// them by name).
std::vector<std::string> builtinCommandNames();

}  // namespace host
