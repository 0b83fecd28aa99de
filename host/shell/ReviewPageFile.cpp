/*
 * Builds the review page of a scene and saves it, or passes other formats on to the scene writer.
 * gatherReviewPage collects the meshes first, then runs the joint colour sweep for each cluster
 * that deforms one of them, reading the weights back from the colours the command leaves on the
 * mesh. writeReviewPageFile turns that content into text and writes it only once both steps have
 * succeeded.
 */
#include "shell/ReviewPageFile.h"

#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "base/FileText.h"
#include "base/ProgressDisplay.h"
#include "files/FormatTable.h"
#include "files/SceneFiles.h"
#include "formats/reviewpage/ReviewPage.h"
#include "formats/reviewpage/ReviewPageData.h"
#include "scene/Scene.h"
#include "session/Host.h"
#include "shell/JointColourSweep.h"

namespace host {

namespace {

// Now, as "2025-01-31 14:05 UTC".
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // If gmtime gives null, text stays empty and so does the date.
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", utc);
    return text;
}

}  // namespace

Result<ReviewPageContent> gatherReviewPage(Host& host, const std::string& fileName, const std::string& written,
                                           const ProgressFunction& progress) {
    ReviewPageContent content;
    content.fileName = fileName;
    content.written = written;
    content.up = host.scene().upDirection();
    // Where each mesh stands in content.meshes. Filled in a pass of its own, so that a cluster
    // finds its mesh even when the scene lists the cluster first.
    std::unordered_map<const MeshShape*, std::size_t> meshIndex;
    std::size_t jointCount = 0;
    for (const auto& node : host.scene().nodes()) {
        if (const MeshShape* shape = node->asMesh()) {
            meshIndex[shape] = content.meshes.size();
            content.meshes.push_back(reviewMesh(*shape));
        } else if (const SkinCluster* cluster = node->asSkinCluster()) {
            jointCount += cluster->influences().size();
        }
    }
    if (content.meshes.empty()) return fail("the scene has no mesh to show");

    std::size_t jointsDone = 0;
    for (const auto& node : host.scene().nodes()) {
        const SkinCluster* cluster = node->asSkinCluster();
        // Nodes that are not clusters get end() as well, so the one test below skips them together
        // with clusters whose geometry is not among the meshes.
        const auto mesh = cluster ? meshIndex.find(cluster->geometry()) : meshIndex.end();
        if (mesh == meshIndex.end()) continue;  // a cluster that deforms nothing shows nothing
        ReviewCluster page;
        page.name = cluster->name();
        page.mesh = mesh->second;
        // Every joint gets its entry before the sweep, in influence order, because visit finds it
        // by influence number. A cluster that cannot be swept thus still lists its joints.
        for (const DagNode* joint : cluster->influences()) {
            ReviewJoint shown;
            shown.name = joint->name();
            shown.path = joint->fullPathName();
            page.joints.push_back(std::move(shown));
        }
        // Checked here because the sweep fails for such a cluster, which would end the whole page;
        // this way only its weights are left out and the page says why.
        if (!isFirstClusterOfItsName(host.scene(), *cluster)) {
            page.unavailable = "an earlier skin cluster is named " + cluster->name() +
                               ", and skinTint finds clusters by name: it shows that one";
        } else {
            const auto visit = [&](int influence, const DagNode& joint, const Mesh* coloured) -> Status {
                ReviewJoint& shown = page.joints[static_cast<std::size_t>(influence)];
                // Counted before the null check, so a joint that cannot be shown still moves the
                // progress on.
                if (progress) progress(static_cast<double>(++jointsDone) / static_cast<double>(jointCount));
                if (!coloured) {
                    shown.nameable = false;
                    return {};
                }
                auto weights = tintedWeights(*coloured);
                if (!weights)
                    return fail("skinTint " + cluster->name() + " " + joint.name() + ": " + weights.error().message);
                shown.weights = std::move(weights.value());
                return {};
            };
            // visit holds page by reference, so page may be moved into content only after the
            // sweep has returned.
            if (Status swept = sweepJointColours(host, *cluster, visit); !swept) return swept.error();
        }
        content.clusters.push_back(std::move(page));
    }
    return content;
}

Status writeReviewPageFile(Host& host, const std::string& path) {
    const std::string fileName = std::filesystem::u8path(path).filename().u8string();
    ProgressDisplay progress(host.console(), "Writing " + fileName);
    auto content = gatherReviewPage(host, fileName, utcNow(), progress.function());
    if (!content) return fail("cannot save '" + path + "': " + content.error().message);
    auto page = writeReviewPage(content.value());
    if (!page) return fail("cannot save '" + path + "': " + page.error().message);
    return writeFileText(path, page.value());
}

Status saveSceneFile(Host& host, const std::string& path) {
    // A path whose format is not recognised goes on to writeSceneFile too, so the error from
    // saveFormatOf is not reported here.
    auto format = saveFormatOf(path);
    if (format && format.value() == SaveFormat::ReviewPage) return writeReviewPageFile(host, path);
    return writeSceneFile(host.scene(), path);
}

}  // namespace host
