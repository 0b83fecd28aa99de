/*
 * Compares the scene's skins either with an earlier scene file or with their own mirror images.
 * The command drops the comparison kept from before, parses the arguments, resolves the cluster
 * names and hands over to one of the two modes. The file mode gives its result to the host state
 * and reports from what is kept there, while the mirror mode reports from local results. Both
 * write the report first and then fail with the Verdict kind if anything differs, which sets a
 * found difference apart from a comparison that could not be made.
 */
#include <memory>
#include <optional>
#include <ostream>

#include "base/NumberText.h"
#include "base/ProgressDisplay.h"
#include "files/SceneFiles.h"
#include "scene/MirrorComparison.h"
#include "scene/SceneComparison.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/ComparisonJson.h"
#include "shell/ComparisonText.h"
#include "shell/ReportText.h"

namespace host {

namespace {

constexpr const char* kUsage =
    "compare FILE [CLUSTER...] [-tolerance T] [-json] or compare -mirror x|y|z [CLUSTER...] [-tolerance T] [-json]";

struct CompareRequest {
    std::string file;                 // the earlier version; empty with -mirror
    std::optional<MirrorAxis> mirror;
    std::vector<std::string> clusterNames;
    double tolerance = 0.001;
    bool json = false;
};

std::optional<MirrorAxis> axisNamed(const std::string& text) {
    if (text == "x") return MirrorAxis::X;
    if (text == "y") return MirrorAxis::Y;
    if (text == "z") return MirrorAxis::Z;
    return std::nullopt;
}

// Flags may stand anywhere among the words, so the words are only gathered in the loop and given
// their meaning after it. For example, old.ma -tolerance 0.01 body gives the file old.ma, the
// tolerance 0.01 and the cluster body. When a flag is repeated, the last value holds.
Result<CompareRequest> readRequest(const Args& args) {
    CompareRequest request;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "-tolerance" || arg == "-mirror";
        // This check comes before both places that read args[++i], so those reads stay in range.
        if (takesValue && i + 1 == args.size()) return fail("compare: " + arg + " needs a value (" + kUsage + ")");
        if (arg == "-tolerance") {
            const auto value = parseFiniteDouble(args[++i]);
            // The index has already moved on to the value, so the message quotes the value and not
            // the flag. Zero is accepted.
            if (!value || !(*value >= 0.0))
                return fail("compare: -tolerance takes a number of 0 or more, not '" + args[i] + "'");
            request.tolerance = *value;
        } else if (arg == "-mirror") {
            request.mirror = axisNamed(args[++i]);
            if (!request.mirror) return fail("compare: -mirror takes x, y or z, not '" + args[i] + "'");
        } else if (arg == "-json") {
            request.json = true;
        } else if (!arg.empty() && arg.front() == '-') {
            return fail("compare: unknown flag '" + arg + "' (" + kUsage + ")");
        } else {
            // An empty argument also lands here, since the flag test above must not call front()
            // on it.
            words.push_back(arg);
        }
    }
    // Only now is it known whether -mirror was given anywhere. Without it the first word is the
    // file and the rest are clusters; with it every word is a cluster name.
    if (!request.mirror) {
        if (words.empty()) return fail(std::string("compare: give the file to compare with, or -mirror (") + kUsage + ")");
        request.file = words.front();
        words.erase(words.begin());
    }
    request.clusterNames = std::move(words);
    return request;
}

// Returns an empty string when nothing is left over, which the caller takes as "no such part". The
// verb follows the sum of both counts: one mesh alone takes "is", but one mesh and one cluster
// make two and take "are".
std::string inOnlyOne(const SceneComparison& comparison) {
    const std::size_t meshes = comparison.meshesOnlyBefore.size() + comparison.meshesOnlyAfter.size();
    const std::size_t clusters = comparison.clustersOnlyBefore.size() + comparison.clustersOnlyAfter.size();
    std::string text;
    if (meshes) text = counted(meshes, "mesh", "meshes");
    if (clusters) text += (text.empty() ? "" : " and ") + counted(clusters, "skin cluster", "skin clusters");
    return text.empty() ? text : text + (meshes + clusters == 1 ? " is" : " are") + " in only one of the two";
}

// What failed, in one line: the error of a comparison that found changes.
std::string sceneVerdict(const SceneComparison& comparison, const CompareRequest& request) {
    std::size_t changed = 0;
    for (const ClusterComparison& cluster : comparison.clusters) changed += cluster.changed();
    std::vector<std::string> parts;
    if (changed)
        parts.push_back(std::to_string(changed) + " of " +
                        counted(comparison.clusters.size(), "skin cluster", "skin clusters") + " changed beyond " +
                        numberText(request.tolerance));
    if (const std::size_t mismatched = comparison.vertexCountsDiffer.size())
        parts.push_back(counted(mismatched, "mesh has", "meshes have") + " another vertex count");
    if (std::string lone = inOnlyOne(comparison); !lone.empty()) parts.push_back(std::move(lone));
    std::string text = "compare: the skins differ from " + request.file + ": ";
    // Puts "; " before each part but the first.
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    return text;
}

Status compareWithFile(Host& host, const CompareRequest& request, std::vector<const SkinCluster*> clusters) {
    // Declared outside the block so that the scene outlives it, while the progress display ends
    // with the block, before any note or report is printed.
    std::unique_ptr<Scene> before;
    {
        ProgressDisplay progress(host.console(), "Reading " + request.file);
        auto read = readSceneFile(request.file, progress.function(), host.state().importLimits());
        if (!read) return fail("compare: " + read.error().message);
        before = std::move(read.value());
    }
    for (const std::string& note : before->takeNotes()) warn(host.console(), note);
    SceneComparisonRequest comparing;
    comparing.tolerance = request.tolerance;
    // The same limit the printers use, so the comparison is asked for as many vertices as a report
    // names.
    comparing.kept = kNamedVertices;
    // Handed over only when clusters were named; otherwise the comparison's own list keeps its
    // initial state.
    if (!request.clusterNames.empty()) comparing.clusters = std::move(clusters);
    // Kept for the review page, which shows it in its changes view.
    const SceneComparison& comparison =
        host.state()
            .keepComparison({request.file, request.tolerance, compareScenes(*before, host.scene(), comparing)})
            .changes;

    std::ostream& out = *host.console().out;
    if (request.json)
        out << sceneComparisonJson(comparison, request.file, request.tolerance) << '\n';
    else
        printSceneComparison(out, comparison, request.file);
    // The report is already written at this point, so a caller gets both the details on out and
    // the one-line verdict as the error.
    if (comparison.changed()) return fail(ErrorKind::Verdict, sceneVerdict(comparison, request));
    // Left out with -json, so that nothing but the document goes to out.
    if (!request.json) out << "no change\n";
    return {};
}

// Needs request.mirror to be set, which compareCommand checks before it calls this.
Status compareWithMirror(Host& host, const CompareRequest& request, const std::vector<const SkinCluster*>& clusters) {
    const MirrorAxis axis = *request.mirror;
    std::vector<MirrorComparison> comparisons;
    std::size_t differ = 0, unmatched = 0;
    for (const SkinCluster* cluster : clusters) {
        // The four arguments select the overload that compares a single cluster; this is not
        // recursion.
        comparisons.push_back(compareWithMirror(*cluster, axis, request.tolerance, kNamedVertices));
        differ += comparisons.back().weights.changed();
        unmatched += comparisons.back().unmatched.count;
    }
    std::ostream& out = *host.console().out;
    if (request.json)
        out << mirrorComparisonsJson(comparisons, axis, request.tolerance) << '\n';
    else
        printMirrorComparisons(out, comparisons);
    // The two counts have different units: differ counts clusters, while unmatched adds up
    // vertices over all of them. Either is enough to fail, so a skin whose compared weights all
    // agree still fails if a vertex has no mirror. With 2 of 3 clusters differing and 4 vertices
    // unmatched, the text names both, joined by "; ".
    if (differ || unmatched) {
        std::string text = "compare: ";
        if (differ)
            text += "the weights of " + std::to_string(differ) + " of " +
                    counted(clusters.size(), "skin cluster", "skin clusters") + " differ from their mirror across " +
                    axisName(axis) + " beyond " + numberText(request.tolerance);
        if (unmatched)
            text += std::string(differ ? "; " : "") + counted(unmatched, "vertex has", "vertices have") +
                    " no mirror to compare with";
        return fail(ErrorKind::Verdict, text);
    }
    // An empty cluster list gets its own message, because "no difference" would suggest that
    // something had been compared.
    if (!request.json) out << (clusters.empty() ? "compare: no skin cluster in the scene\n" : "no difference from the mirror\n");
    return {};
}

}  // namespace

// compare FILE [CLUSTER...] [-tolerance T] [-json]: what changed in the
// scene's skins since FILE, an earlier version; compare -mirror x|y|z
// [CLUSTER...]: where a skin differs from its mirror image. Fails when
// anything differs beyond T, so that a pipeline stops there.
//
// Each compare replaces the comparison the host keeps for the review page:
// one that compares no file (the mirror, or a file it could not read)
// keeps none.
Status compareCommand(Host& host, const Args& args) {
    // Comes before parsing, so even a mistyped compare drops the earlier comparison.
    host.state().forgetComparison();
    auto request = readRequest(args);
    if (!request) return request.error();
    // Names are resolved before the file is read, so a wrong name fails without the wait for a
    // large scene.
    auto clusters = namedClusters(host.scene(), request->clusterNames, "compare");
    if (!clusters) return clusters.error();
    if (request->mirror) return compareWithMirror(host, request.value(), clusters.value());
    return compareWithFile(host, request.value(), std::move(clusters.value()));
}

}  // namespace host
