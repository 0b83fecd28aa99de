#pragma once
#include <optional>
#include <string>

namespace host {

struct CommandEntry;

// How to call a plug-in's command, as the plug-in tells it: the module's
// API has no way to publish a syntax, so a module may carry, in its own
// folder, a text named after the command (skinTint.usage.txt beside
// skinTint.so). Its first line is the call and what it does, in one line,
// as `help` lists every command; the rest says more. Read afresh each
// time, at most kUsageLimit bytes, each line as an error quotes text
// (control characters and bytes that are not UTF-8 escaped). None for a
// builtin, or when the module carries no such text.
std::optional<std::string> pluginCommandUsage(const CommandEntry& entry);

// The first line of such a text.
std::string firstLine(const std::string& text);
// The call alone: the first line up to the three spaces that part it from
// what the command does, as in the builtins' usage.
std::string usageCall(const std::string& text);

}  // namespace host
