#include "app/SkinHost.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands/BuiltinCommands.h"
#include "commands/CommandRunner.h"
#include "core/Host.h"
#include "io/FileText.h"
#include "io/SceneJson.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host {

namespace {

std::filesystem::path programFolder() {
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer)) return {};
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
#else
    std::error_code code;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", code);
    return code ? std::filesystem::path() : self.parent_path();
#endif
}

Result<std::vector<std::string>> readScript(const std::string& script) {
    std::string text;
    if (script == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
    } else {
        auto content = readFileText(script);
        if (!content) return fail("cannot read script: " + content.error().message);
        text = content.value();
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;  // blank or comment
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string defaultPluginPath() { return (programFolder() / SKINTINT_MODULE_FILE).u8string(); }

int runSkinHost(const SkinHostOptions& options, Console console) {
    Host host(console);
    registerBuiltinCommands(host);
    auto printError = [&](const std::string& message) { *console.err << "Error: " << message << '\n'; };

    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    if (auto loaded = host.plugins().load(pluginPath); !loaded) {
        printError(loaded.error().message);
        return kExitFailed;
    }
    if (options.scenePath) {
        auto scene = loadSceneJson(*options.scenePath);
        if (!scene) {
            printError(scene.error().message);
            return kExitFailed;
        }
        host.replaceScene(std::move(scene.value()));
    }

    std::vector<std::string> lines = options.commands;
    if (options.script) {
        auto script = readScript(*options.script);
        if (!script) {
            printError(script.error().message);
            return kExitFailed;
        }
        lines.insert(lines.end(), script->begin(), script->end());
    }
    for (const std::string& line : lines)
        if (!runCommandLine(host, line)) return kExitFailed;

    if (options.outputPath) {
        if (Status saved = saveSceneJson(host.scene(), *options.outputPath); !saved) {
            printError(saved.error().message);
            return kExitFailed;
        }
    }
    return kExitOk;
}

}  // namespace host
