#include <algorithm>
#include <ostream>
#include <vector>

#include "base/Console.h"
#include "base/NumberText.h"
#include "base/ProgressDisplay.h"
#include "files/PictureFile.h"
#include "render/ContactSheet.h"
#include "render/SceneRenderer.h"
#include "render/SheetSides.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/JointColourSweep.h"

namespace host {

namespace {

constexpr const char* kUsage = "sheet FILE.png [CLUSTER] [-columns C] [-size W H]";
// The joints' colours wait in batches of at most this many bytes for their
// tiles to be drawn.
constexpr std::size_t kColourBatchBytes = std::size_t{256} << 20;

struct SheetRequest {
    std::string path;
    std::string cluster;  // empty: the scene's first skin cluster
    int columns = 0;      // 0: about square
    int tileWidth = 0, tileHeight = 0;  // 0: the default
};

Result<int> wholeNumber(const std::string& flag, const std::string& text, int low, int high) {
    const auto value = parseDigits(text);
    if (!value || *value < static_cast<unsigned long long>(low) || *value > static_cast<unsigned long long>(high))
        return fail("sheet: " + flag + " takes whole numbers from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not '" + text + "'");
    return static_cast<int>(*value);
}

Result<SheetRequest> readRequest(const Args& args) {
    SheetRequest request;
    std::vector<std::string> items;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-columns") {
            if (i + 1 >= args.size()) return fail(std::string("sheet: -columns needs a number: ") + kUsage);
            auto columns = wholeNumber("-columns", args[++i], 1, kMaxPictureSide);
            if (!columns) return columns.error();
            request.columns = columns.value();
        } else if (arg == "-size") {
            if (i + 2 >= args.size()) return fail(std::string("sheet: -size needs a width and a height: ") + kUsage);
            auto width = wholeNumber("-size", args[++i], kMinPictureSide, kMaxPictureSide);
            if (!width) return width.error();
            auto height = wholeNumber("-size", args[++i], kMinPictureSide, kMaxPictureSide);
            if (!height) return height.error();
            request.tileWidth = width.value();
            request.tileHeight = height.value();
        } else if (!arg.empty() && arg.front() == '-') {
            return fail("sheet: unknown flag '" + arg + "' (" + kUsage + ")");
        } else {
            items.push_back(arg);
        }
    }
    if (items.empty() || items.size() > 2) return fail(std::string("sheet: ") + kUsage);
    request.path = items[0];
    if (items.size() == 2) request.cluster = items[1];
    return request;
}

// The cluster named, or the scene's first; says which when it picks one of
// several.
Result<const SkinCluster*> chooseCluster(Host& host, const std::string& name) {
    const SkinCluster* chosen = nullptr;
    int clusters = 0;
    for (const auto& node : host.scene().nodes()) {
        const SkinCluster* cluster = node->asSkinCluster();
        if (!cluster) continue;
        ++clusters;
        if (!chosen && (name.empty() || cluster->name() == name)) chosen = cluster;
    }
    if (!chosen)
        return fail(name.empty() ? std::string("sheet: the scene has no skin cluster")
                                 : "sheet: no skin cluster is named '" + name + "'");
    if (name.empty() && clusters > 1)
        printVisible(*host.console().out, "sheet: drawing " + chosen->name() + ", the first of " +
                                              std::to_string(clusters) + " skin clusters (name another to draw it)\n");
    return chosen;
}

Result<SheetLayout> layOut(const SheetRequest& request, int tileCount) {
    if (request.tileWidth > 0) {
        auto layout = layOutSheet(tileCount, request.columns, request.tileWidth, request.tileHeight);
        if (!layout) return fail("sheet: " + layout.error().message + "; give a smaller -size or other -columns");
        return layout;
    }
    const int side = defaultTileSide(tileCount, request.columns);
    if (side == 0)
        return fail("sheet: " + std::to_string(tileCount) + " tiles do not fit on a sheet of " +
                    std::to_string(kMaxPictureSide) + " pixels a side, even at " + std::to_string(kMinPictureSide) +
                    " x " + std::to_string(kMinPictureSide) + " each; try other -columns");
    return layOutSheet(tileCount, request.columns, side, side);
}

// The joints' colours, gathered from the sweep a batch at a time, and
// drawn onto the sheet when the batch is full and at the end, each from the
// side that shows most of them.
class TileBatch {
public:
    TileBatch(ContactSheet& sheet, const SheetSides& sides, std::size_t vertexCount, int tileCount,
              const ProgressFunction& progress)
        : sheet_(sheet), sides_(sides), vertexCount_(vertexCount), tileCount_(tileCount), progress_(progress) {
        const std::size_t perTile = std::max<std::size_t>(1, vertexCount * sizeof(Rgb8));
        capacity_ = std::clamp<std::size_t>(kColourBatchBytes / perTile, 1, static_cast<std::size_t>(tileCount));
        colours_.resize(capacity_ * vertexCount);
    }

    void add(int influence, const DagNode& joint, const Mesh* mesh) {
        SheetTile tile;
        tile.index = influence;
        tile.label = std::to_string(influence) + " " + joint.name();
        if (!mesh) {
            tile.mark = "(name taken)";
        } else if (mesh->coloredVertexCount() == 0) {
            tile.mark = "(no weights)";
        } else {
            tile.view = sides_.sideFor(*mesh);
            if (tile.view != 0) tile.label += " (" + SheetSides::name(tile.view) + ")";
            Rgb8* slot = colours_.data() + filled_ * vertexCount_;
            writePictureColours(*mesh, slot);
            tile.colours = slot;
            ++filled_;
        }
        pending_.push_back(std::move(tile));
        ++swept_;
        report(0);
        if (filled_ == capacity_) flush();
    }

    void flush() {
        if (pending_.empty()) return;
        const double share = static_cast<double>(pending_.size());
        sheet_.draw(pending_, [&](double fraction) { report(fraction * share); });
        drawn_ += pending_.size();
        pending_.clear();
        filled_ = 0;
    }

private:
    // Sweeping and drawing count half each.
    void report(double drawing) {
        if (progress_)
            progress_((static_cast<double>(swept_ + drawn_) + drawing) / (2.0 * static_cast<double>(tileCount_)));
    }

    ContactSheet& sheet_;
    const SheetSides& sides_;
    std::size_t vertexCount_;
    int tileCount_;
    const ProgressFunction& progress_;
    std::size_t capacity_ = 1, filled_ = 0, swept_ = 0, drawn_ = 0;
    std::vector<Rgb8> colours_;
    std::vector<SheetTile> pending_;
};

Status drawSheet(Host& host, const SheetRequest& request, std::vector<std::string>& notes,
                 const ProgressFunction& progress) {
    auto chosen = chooseCluster(host, request.cluster);
    if (!chosen) return chosen.error();
    const SkinCluster& cluster = *chosen.value();
    const MeshShape* shape = cluster.geometry();
    if (!shape) return fail("sheet: skin cluster '" + cluster.name() + "' deforms no mesh");
    const int tileCount = static_cast<int>(cluster.influences().size());
    if (tileCount == 0) return fail("sheet: skin cluster '" + cluster.name() + "' has no influences");
    auto layout = layOut(request, tileCount);
    if (!layout) return layout.error();
    auto sides = SheetSides::create(*shape, layout.value(), host.scene().upDirection(), 0);
    if (!sides) return fail("sheet: cannot draw '" + shape->fullPathName() + "': " + sides.error().message);
    for (const std::string& note : sides->notes()) notes.push_back(request.path + ": " + note);

    ContactSheet sheet(layout.value(), sides->views(),
                       cluster.name() + " on " + shape->fullPathName() + ", " + std::to_string(tileCount) +
                           (tileCount == 1 ? " influence" : " influences"));
    TileBatch batch(sheet, sides.value(), static_cast<std::size_t>(shape->mesh().vertexCount()), tileCount, progress);
    Status swept = sweepJointColours(host, cluster, [&](int influence, const DagNode& joint, const Mesh* mesh) {
        batch.add(influence, joint, mesh);
        return Status();
    });
    if (!swept) return fail("sheet: " + swept.error().message);
    batch.flush();
    return writeImageFile(sheet.image(), request.path);
}

}  // namespace

// sheet FILE.png [CLUSTER] [-columns C] [-size W H]
Status sheetCommand(Host& host, const Args& args) {
    auto request = readRequest(args);
    if (!request) return request.error();
    if (Status named = checkPictureName(request->path); !named) return fail("sheet: " + named.error().message);
    std::vector<std::string> notes;
    Status drawn;
    {
        ProgressDisplay progress(host.console(), "Drawing " + request->path);
        drawn = drawSheet(host, request.value(), notes, progress.function());
    }
    for (const std::string& note : notes) warn(host.console(), note);
    return drawn;
}

}  // namespace host
