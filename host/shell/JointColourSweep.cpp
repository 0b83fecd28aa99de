#include "shell/JointColourSweep.h"

#include <sstream>
#include <string>
#include <vector>

#include "scene/FirstByName.h"
#include "scene/Scene.h"
#include "session/Host.h"
#include "shell/CommandRunner.h"

namespace host {

namespace {

constexpr const char* kCommand = "skinTint";

// Puts back, when it goes, what a sweep changes: the mesh's colours and
// what they show, the selection, and the console, whose output the sweep
// keeps to itself.
class SweepRestorer {
public:
    SweepRestorer(Host& host, Mesh& mesh)
        : host_(host), mesh_(mesh), colors_(mesh.vertexColors()), shown_(host.shownColours()),
          selection_(host.selection()), console_(host.console()) {
        host.console().out = &out_;
        host.console().err = &err_;
    }
    ~SweepRestorer() {
        mesh_.restoreVertexColors(std::move(colors_));
        host_.setShownColours(std::move(shown_));
        host_.selection() = std::move(selection_);
        host_.console() = console_;
    }
    SweepRestorer(const SweepRestorer&) = delete;
    SweepRestorer& operator=(const SweepRestorer&) = delete;

    // What the last command printed as an error, on one line: the host's
    // hints below it name what a user would choose from, which the sweep
    // does not.
    std::string takeError() {
        std::string text = err_.str();
        err_.str("");
        out_.str("");
        text = text.substr(0, text.find('\n'));
        const std::string prefix = "Error: ";
        if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
        return text;
    }

private:
    Host& host_;
    Mesh& mesh_;
    Mesh::VertexColors colors_;
    std::string shown_;
    Selection selection_;
    Console console_;
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace

Status sweepJointColours(Host& host, const SkinCluster& cluster, const JointColourVisit& visit) {
    if (!host.commands().find(kCommand)) return fail("the skinTint command is not loaded (loadPlugin PATH)");
    MeshShape* shape = cluster.geometry();
    if (!shape) return fail("skin cluster '" + cluster.name() + "' deforms no mesh");
    if (!isFirstClusterOfItsName(host.scene(), cluster))
        return fail("skin cluster '" + cluster.name() + "' shares its name with an earlier one, which the command would use");

    Mesh& mesh = shape->mesh();
    SweepRestorer restorer(host, mesh);
    const std::vector<bool> nameable = firstInfluencesOfTheirNames(cluster);
    const auto& influences = cluster.influences();
    for (std::size_t i = 0; i < influences.size(); ++i) {
        const DagNode& joint = *influences[i];
        const int influence = static_cast<int>(i);
        if (!nameable[i]) {
            if (Status seen = visit(influence, joint, nullptr); !seen) return seen;
            continue;
        }
        mesh.clearColors();
        host.selection().clear();
        host.selection().addNode(*shape);
        if (!runCommand(host, {kCommand, cluster.name(), joint.name()}))
            return fail(std::string(kCommand) + " failed for joint '" + joint.name() + "' of '" + cluster.name() +
                        "': " + restorer.takeError());
        restorer.takeError();
        if (Status seen = visit(influence, joint, &mesh); !seen) return seen;
    }
    return {};
}

}  // namespace host
