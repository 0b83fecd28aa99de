#include <ostream>
#include <vector>

#include "base/NumberText.h"
#include "base/ProgressDisplay.h"
#include "base/Text.h"
#include "files/PictureFile.h"
#include "files/SceneFiles.h"
#include "render/SceneRenderer.h"
#include "scene/SceneMerge.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"

namespace host {

namespace {

Result<int> pictureSide(const std::string& text) {
    const auto value = parseDigits(text);
    if (!value || *value < static_cast<unsigned long long>(kMinPictureSide) ||
        *value > static_cast<unsigned long long>(kMaxPictureSide))
        return fail("render: " + quote(text) + " is not a picture size (" + std::to_string(kMinPictureSide) + " to " +
                    std::to_string(kMaxPictureSide) + " pixels)");
    return static_cast<int>(*value);
}

constexpr const char* kRenderUsage = "render FILE.png [WIDTH HEIGHT]";

// What is wrong with the number of render's arguments, if anything.
Status checkRenderArguments(const Args& args) {
    const std::string usage = std::string(" (") + kRenderUsage + ")";
    if (args.empty()) return fail("render: name the picture to write" + usage);
    if (args.size() == 2)
        return fail("render: " + quote(args[1]) + " is a width without a height: give both, or neither for " +
                    std::to_string(RenderOptions().width) + " " + std::to_string(RenderOptions().height) + usage);
    if (args.size() > 3)
        return fail("render: one file and two sizes at most; " + quote(args[3]) + " is one too many" + usage);
    return {};
}

}  // namespace

// import FILE: adds the file's nodes to the scene; the selection stays, the
// comparison kept for the review page goes.
Status importCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("import: give one file: import FILE");
    ProgressDisplay progress(host.console(), "Importing " + args[0]);
    auto imported = readSceneFile(args[0], progress.function(), host.state().importLimits());
    if (!imported) return imported.error();
    for (const std::string& note : imported.value()->takeNotes()) warn(host.console(), note);
    mergeImportedScene(host.scene(), std::move(imported.value()));
    host.state().forgetComparison();  // it compared the scene as it was
    return {};
}

// save FILE: the format follows the extension; .html writes a review page,
// with the changes the last compare found.
Status saveCommand(Host& host, const Args& args) {
    if (args.size() != 1) return fail("save: give one file: save FILE.json|.gltf|.glb|.ply|.html");
    return writeSceneFile(host.scene(), args[0], host.state().lastComparison());
}

// render FILE.png [WIDTH HEIGHT]
Status renderCommand(Host& host, const Args& args) {
    if (Status counted = checkRenderArguments(args); !counted) return counted;
    RenderOptions size;
    if (args.size() == 3) {
        auto width = pictureSide(args[1]);
        if (!width) return width.error();
        auto height = pictureSide(args[2]);
        if (!height) return height.error();
        size.width = width.value();
        size.height = height.value();
    }
    std::vector<std::string> notes;
    size.note = [&](const std::string& note) { notes.push_back(args[0] + ": " + note); };
    size.label = host.shownColours();
    Status written;
    {
        ProgressDisplay progress(host.console(), "Drawing " + args[0]);
        size.progress = progress.function();
        written = writePictureFile(host.scene(), args[0], size);
    }
    for (const std::string& note : notes) warn(host.console(), note);
    return written;
}

}  // namespace host
