// A file in a format the host imports: glTF through our reader, the rest
// through the import worker, where Assimp reads it. Assimp picks some
// readers by the file's extension, so an input is the extension on its
// first line and the file's content after it, written to a file first.
//
// Checks: a refusal names the file; an imported scene saves as a scene file
// of our own that reads back. Whatever Assimp does in the worker is a clean
// error, but the worker's answer must always read (a malformed one means
// our writer or reader is wrong), and a sanitizer report from the worker
// must not blame our code (AssimpReader, the writer): those stop the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "base/FileText.h"
#include "files/FormatTable.h"
#include "files/SceneFiles.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "formats/json/SceneJsonReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"

namespace {

const std::set<std::string> kExtensions = {"gltf", "glb", "fbx", "dae", "x", "md5mesh", "smd", "obj", "ply"};
const std::string kFileStem =
    (std::filesystem::temp_directory_path() / ("skintint-fuzzImport-" + std::to_string(getpid()) + ".")).string();

// Bounds for one input, well inside libFuzzer's own (-timeout, -rss_limit_mb).
host::ImportLimits fuzzLimits() {
    host::ImportLimits limits;
    limits.timeoutSeconds = 1;
    limits.memoryBytes = std::uint64_t{1} << 30;
    return limits;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether a sanitizer report (symbolized: scripts/fuzz names
// llvm-symbolizer) blames code of ours. UndefinedBehaviorSanitizer
// instruments our code alone. For AddressSanitizer the first frame that is
// neither the sanitizer's own nor the C or C++ library's decides: Assimp's
// library, or not.
bool blamesOurCode(const std::string& report) {
    if (report.find("runtime error:") != std::string::npos) return true;
    const std::size_t error = report.find("ERROR: AddressSanitizer");
    if (error == std::string::npos) return false;
    std::istringstream lines(report.substr(error));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t hash = line.find_first_not_of(' ');
        if (hash == std::string::npos || line[hash] != '#') continue;
        const std::size_t in = line.find(" in ");
        const std::string_view function = in == std::string::npos ? std::string_view() : std::string_view(line).substr(in + 4);
        if (line.find("libassimp") != std::string::npos) return false;
        const bool runtime = startsWith(function, "__asan") || startsWith(function, "__interceptor") ||
                             startsWith(function, "__sanitizer") || startsWith(function, "operator new") ||
                             startsWith(function, "operator delete") || startsWith(function, "malloc") ||
                             startsWith(function, "calloc") || startsWith(function, "realloc") ||
                             startsWith(function, "free") || startsWith(function, "str") ||
                             startsWith(function, "mem") || line.find("libc.so") != std::string::npos ||
                             line.find("libstdc++") != std::string::npos || line.find("libm.so") != std::string::npos ||
                             line.find("libz.so") != std::string::npos;
        if (!runtime) return true;
    }
    return false;
}

host::Status readWorker(const std::string& path) {
    const host::WorkerRun run = host::runImportWorker(path, fuzzLimits(), {});
    // Running out of memory is the worker's limit, whoever asked for it.
    const bool outOfMemory = run.end == host::WorkerRun::End::OutOfMemory;
    if (run.end == host::WorkerRun::End::Malformed || run.end == host::WorkerRun::End::NotStarted ||
        (!outOfMemory && blamesOurCode(run.errorOutput))) {
        std::fprintf(stderr, "%s\n--- the worker's standard error ---\n%s\n",
                     run.scene ? "(a scene)" : run.scene.error().message.c_str(), run.errorOutput.c_str());
        std::abort();
    }
    if (!run.scene) return run.scene.error();
    if (!host::readSceneJson(host::writeSceneJson(*run.scene.value()), "saved.json")) std::abort();
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos || !kExtensions.count(input.substr(0, newline))) return 0;
    const std::string path = kFileStem + input.substr(0, newline);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input.substr(newline + 1);
    auto head = host::readFileHead(path, 16);
    if (head && !head->empty() && host::detectSceneFileKind(head.value()) == host::SceneFileKind::Other) {
        if (host::Status read = readWorker(path); !read && read.error().message.find(path) == std::string::npos) std::abort();
        return 0;
    }
    auto scene = host::readSceneFile(path);
    if (!scene) {
        if (scene.error().message.find(path) == std::string::npos) std::abort();
        return 0;
    }
    if (!host::readSceneJson(host::writeSceneJson(*scene.value()), "saved.json")) std::abort();
    return 0;
}
