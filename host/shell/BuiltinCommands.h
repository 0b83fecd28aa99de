#pragma once

namespace host {

class Host;

// Adds the host's own commands (select, colors, clearColors, ls, info, import, save,
// render, check, sheet, loadPlugin, unloadPlugin, help) to its registry.
void registerBuiltinCommands(Host& host);

}  // namespace host
