#pragma once

namespace host {

class Host;

// Adds the host's own commands (select, colors, ls, info, import, save,
// render, check, compare, sheet, loadPlugin, unloadPlugin, help) to its registry.
void registerBuiltinCommands(Host& host);

}  // namespace host
