// A whole session on a small input: a scene file, a line "---", then command
// lines, those that touch files or plug-ins left out. The real module is
// loaded once for the run. Checks: a failed command leaves the saved scene
// as it was, and the scene at the end saves as a file that reads back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/SkinHost.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "session/Host.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandLine.h"
#include "shell/CommandRunner.h"

namespace {

std::ostream nowhere(nullptr);

// Made once and never destroyed, so the module stays mapped while libFuzzer
// still counts its coverage.
host::Host& session() {
    static host::Host* host = [] {
        auto* made = new host::Host(host::Console{&nowhere, &nowhere});
        host::registerBuiltinCommands(*made);
        if (!made->plugins().load(host::defaultPluginPath())) std::abort();
        return made;
    }();
    return *host;
}

// The commands that touch neither files nor plug-ins; compare only against
// the mirror, as otherwise it reads a file.
const std::set<std::string> kFuzzedCommands = {"select", "skinTint", "colors", "ls", "info", "help", "check"};

bool fuzzed(const std::vector<std::string>& words) {
    if (words.front() == "compare") return std::find(words.begin(), words.end(), "-mirror") != words.end();
    return kFuzzedCommands.count(words.front()) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n---\n");
    if (split == std::string::npos) return 0;
    auto scene = host::readSceneJson(input.substr(0, split), "fuzz.json");
    if (!scene) return 0;
    host::Host& host = session();
    host.replaceScene(std::move(scene.value()));
    std::istringstream lines(input.substr(split + 5));
    for (std::string line; std::getline(lines, line);) {
        auto words = host::splitCommandLine(line);
        if (!words || words->empty() || !fuzzed(words.value())) continue;
        const std::string before = host::writeSceneJson(host.scene());
        if (!host::runCommand(host, words.value()) && host::writeSceneJson(host.scene()) != before) std::abort();
    }
    if (!host::readSceneJson(host::writeSceneJson(host.scene()), "saved.json")) std::abort();
    return 0;
}
