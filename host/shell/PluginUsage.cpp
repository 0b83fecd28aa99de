/*
 * Reads a plug-in command's usage text from beside its module, escapes it line by line for
 * display, and cuts the call out of its first line.
 */
#include "shell/PluginUsage.h"

#include <filesystem>

#include "base/FileText.h"
#include "base/Text.h"
#include "state/CommandRegistry.h"
#include "state/PluginRecord.h"

namespace host {

namespace {

constexpr std::size_t kUsageLimit = 64 * 1024;
constexpr std::size_t kLineLimit = 400;

std::string usagePath(const CommandEntry& entry) {
    const std::filesystem::path module = std::filesystem::u8path(entry.owner->path());
    // Module plugins/skinTint.so with command skinTint gives plugins/skinTint.usage.txt.
    return (module.parent_path() / std::filesystem::u8path(entry.name + ".usage.txt")).u8string();
}

}  // namespace

std::optional<std::string> pluginCommandUsage(const CommandEntry& entry) {
    if (!entry.owner) return std::nullopt;
    auto text = readFileHead(usagePath(entry), kUsageLimit);
    if (!text) return std::nullopt;
    std::string usage;
    for (std::string_view line : splitLines(text.value())) usage += visibleText(line, kLineLimit) + '\n';
    // A file of nothing but blanks counts as no usage text.
    if (trimmed(usage).empty()) return std::nullopt;
    return usage;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string usageCall(const std::string& text) {
    const std::string line = firstLine(text);
    // Without three spaces in a row, find gives npos and the whole line is the call.
    return line.substr(0, line.find("   "));
}

}  // namespace host
