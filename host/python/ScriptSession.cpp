/*
 * Runs a host inside the calling process and turns what it prints into return values. start()
 * points the host's console at two string streams; after a command, outcomeOf() drains both and
 * takeErrors() sorts the error stream into errors, hints and warnings. Warnings gather in
 * warnings_ until takeWarnings() empties it. A scene replaced by open() or by the destructor moves
 * into the keeper that the accesses to it share, so the pointers they hold stay valid.
 */
#include "python/ScriptSession.h"

#include <utility>

#include "base/Text.h"
#include "files/SceneFiles.h"
#include "files/SceneFiles.h"
#include "scene/Scene.h"
#include "session/Host.h"
#include "shell/BuiltinCommandSet.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace host {

namespace {

// The trailing space belongs to the prefix, so cutting prefix.size() characters leaves the bare
// message: "Warning: x" becomes "x".
constexpr std::string_view kWarningPrefix = "Warning: ";
constexpr std::string_view kErrorPrefix = "Error: ";

// substr stops at the end of text, so a line shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Empties the stream as it reads it, so that the next call finds only what was printed since.
std::string takeText(std::ostringstream& stream) {
    std::string text = stream.str();
    stream.str({});
    return text;
}

}  // namespace

// Holds a scene once the session shows another, for as long as anything
// still reads it.
struct ScriptSession::SceneKeeper {
    // Null while the scene is still shown and the host owns it. Once set, the scene dies with the
    // last shared_ptr to this keeper.
    std::unique_ptr<Scene> retired;
};

ScriptSession::ScriptSession() : keeper_(std::make_shared<SceneKeeper>()) {}

ScriptSession::~ScriptSession() {
    if (!host_) return;
    // The scene outlives the host while anything reads it.
    keeper_->retired = host_->replaceScene(std::make_unique<Scene>());
    // Ended explicitly because members are destroyed in reverse order of declaration: keeper_
    // would otherwise go first, and a scene that nothing reads would be dropped before the host.
    host_.reset();
}

Result<std::unique_ptr<ScriptSession>> ScriptSession::start(const ScriptSessionOptions& options) {
    if (HostState::current())
        return fail("another Session is running in this process: close it first (one host runs in a process)");
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ScriptSession> session(new ScriptSession());
    // The console keeps the addresses of out_ and err_. They stay put when the session is handed
    // to the caller, since only the unique_ptr moves.
    session->host_ = std::make_unique<Host>(Console{&session->out_, &session->err_});
    Host& host = *session->host_;
    registerBuiltinCommands(host);
    // Returning here destroys the session, which also ends the host just made.
    if (auto loaded = host.plugins().load(options.pluginPath); !loaded) return loaded.error();
    ImportLimits& limits = host.state().importLimits();
    limits.workerPath = options.workerPath;
    if (options.importTimeoutSeconds) limits.timeoutSeconds = *options.importTimeoutSeconds;
    return session;
}

// Sorts the stream line by line. For example "Error: no a", "  b", "Warning: c" gives the error
// "no a", the hint "b" and the warning "c". Without a hints list the indented lines below an error
// are dropped.
std::string ScriptSession::takeErrors(std::vector<std::string>* hints) {
    std::string errors;
    const std::string text = takeText(err_);
    bool belowError = false;
    for (std::string_view line : splitLines(text)) {
        // A hint keeps belowError set, so a run of indented lines all belong to the error above
        // them. An indented line below a warning is no hint and is kept as a warning of its own.
        const bool isHint = belowError && startsWith(line, " ");
        belowError = startsWith(line, kErrorPrefix) || isHint;
        if (isHint) {
            const std::size_t first = line.find_first_not_of(' ');
            if (hints) hints->emplace_back(line.substr(first));
        } else if (startsWith(line, kErrorPrefix)) {
            if (!errors.empty()) errors += '\n';
            errors += line.substr(kErrorPrefix.size());
        } else if (startsWith(line, kWarningPrefix)) {
            warnings_.emplace_back(line.substr(kWarningPrefix.size()));
        } else if (!line.empty()) {
            warnings_.emplace_back(line);
        }
    }
    return errors;
}

Status ScriptSession::open(const std::string& path) {
    auto scene = readSceneFile(path, {}, host_->state().importLimits());
    if (!scene) return scene.error();
    for (std::string& note : scene.value()->takeNotes()) warnings_.push_back(std::move(note));
    // The order matters: the old scene goes into the keeper its accesses already share, and then
    // the new scene gets a fresh one. If no access holds the old keeper, replacing it on the next
    // line frees the old scene.
    keeper_->retired = host_->replaceScene(std::move(scene.value()));
    keeper_ = std::make_shared<SceneKeeper>();
    return {};
}

Status ScriptSession::load(const std::string& path) { return importCommand(*host_, {path}); }

CommandOutcome ScriptSession::run(std::string_view line) { return outcomeOf(runCommandLine(*host_, line).ok()); }

CommandOutcome ScriptSession::run(const std::vector<std::string>& words) { return outcomeOf(runCommand(*host_, words).ok()); }

CommandOutcome ScriptSession::outcomeOf(bool succeeded) {
    CommandOutcome outcome;
    outcome.succeeded = succeeded;
    const std::string printed = takeText(out_);
    for (std::string_view line : splitLines(printed)) outcome.lines.emplace_back(line);
    outcome.error = takeErrors(&outcome.hints);
    // A failed command thus carries a message even when it printed no line starting with "Error:
    // ".
    if (!succeeded && outcome.error.empty()) outcome.error = "the command failed";
    return outcome;
}

Status ScriptSession::save(const std::string& path) {
    return writeSceneFile(host_->scene(), path, host_->state().lastComparison());
}

std::vector<NodeSummary> ScriptSession::nodes() const {
    std::vector<NodeSummary> summaries;
    const Scene& scene = host_->scene();
    summaries.reserve(scene.size());
    for (const auto& node : scene.nodes()) {
        NodeSummary summary{node->name(), node->typeName(), std::nullopt};
        if (const DagNode* dag = node->asDag(); dag && dag->parent()) summary.parentPath = dag->parent()->fullPathName();
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

Result<MeshAccess> ScriptSession::mesh(const std::string& name) {
    auto found = host_->scene().find(name);
    if (!found) return found.error();
    DagNode* dag = found.value()->asDag();
    const MeshShape* shape = dag ? dag->meshShape() : nullptr;
    if (!shape) return fail(quote(name) + " has no mesh");
    // Copying keeper_ ties the bare shape pointer to the scene shown now, not to one opened later.
    return MeshAccess{keeper_, shape};
}

Result<ClusterAccess> ScriptSession::cluster(const std::string& name) {
    auto found = host_->scene().find(name);
    if (!found) return found.error();
    const SkinCluster* cluster = found.value()->asSkinCluster();
    if (!cluster) return fail(quote(name) + " is a " + found.value()->typeName() + ", not a skin cluster");
    return ClusterAccess{keeper_, cluster};
}

std::vector<std::string> ScriptSession::takeWarnings() {
    takeErrors();  // what was printed since: only warnings outside a command line
    return std::exchange(warnings_, {});
}

}  // namespace host
