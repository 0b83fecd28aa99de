#include "python/PythonSession.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <utility>

#include "python/CompanionFiles.h"
#include "python/NumpyArrays.h"
#include "python/PythonErrors.h"
#include "scene/Node.h"

namespace py = pybind11;

namespace host {

namespace {

// What read makes of a node that was found, or why none was.
template <typename Access, typename Read>
auto readFound(Result<Access> found, Read read) -> Result<decltype(read(found.value()))> {
    if (!found) return found.error();
    return read(found.value());
}

std::vector<std::string> influenceNames(const ClusterAccess& access) {
    std::vector<std::string> names;
    for (const DagNode* influence : access.cluster->influences()) names.push_back(influence->name());
    return names;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).push_back('\n');
    return text;
}

}  // namespace

PythonSession::PythonSession(std::optional<std::filesystem::path> pluginPath, std::optional<double> importTimeoutSeconds) {
    ScriptSessionOptions options;
    options.pluginPath = pluginPath ? pluginPath->string() : companionFile(SKINTINT_MODULE_FILE);
    options.workerPath = companionFile(SKINTINT_IMPORT_WORKER_FILE);
    options.importTimeoutSeconds = importTimeoutSeconds;
    session_ = valueOrRaise(ScriptSession::start(options), RaisedError::Session);
    issueWarnings(session_->takeWarnings());
}

PythonSession::~PythonSession() = default;

void PythonSession::close() {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> hold(lock_);
    session_.reset();
}

template <typename Work>
auto PythonSession::withHost(Work&& work) {
    using Value = decltype(work(std::declval<ScriptSession&>()));
    std::optional<Value> value;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> hold(lock_);
        if (session_) {
            value.emplace(work(*session_));
            warnings = session_->takeWarnings();
        }
    }
    if (!value) raise(RaisedError::Session, "the session has ended (closed, or its with block is over)");
    issueWarnings(warnings);
    return std::move(*value);
}

void PythonSession::open(const std::filesystem::path& path) {
    raiseOnFailure(withHost([&](ScriptSession& session) { return session.open(path.string()); }), RaisedError::File);
}

void PythonSession::load(const std::filesystem::path& path) {
    raiseOnFailure(withHost([&](ScriptSession& session) { return session.load(path.string()); }), RaisedError::File);
}

std::vector<std::string> PythonSession::run(const std::string& line) {
    CommandOutcome outcome = withHost([&](ScriptSession& session) { return session.run(line); });
    if (!outcome.succeeded) raiseCommandError(outcome);
    return std::move(outcome.lines);
}

void PythonSession::save(const std::filesystem::path& path) {
    raiseOnFailure(withHost([&](ScriptSession& session) { return session.save(path.string()); }), RaisedError::File);
}

py::object PythonSession::check(const py::args& arguments, std::optional<int> maxInfluences,
                                std::optional<double> tolerance) {
    std::vector<std::string> words{"check"};
    for (const py::handle argument : arguments) words.push_back(py::str(argument).cast<std::string>());
    if (maxInfluences) words.insert(words.end(), {"-max-influences", std::to_string(*maxInfluences)});
    if (tolerance) words.insert(words.end(), {"-tolerance", py::repr(py::float_(*tolerance)).cast<std::string>()});
    words.emplace_back("-json");
    CommandOutcome outcome = withHost([&](ScriptSession& session) { return session.run(words); });
    // Weights that break a rule fail the command, and the report says
    // which; with no report, the check itself could not run.
    if (outcome.lines.empty()) raiseCommandError(outcome);
    return py::module_::import("json").attr("loads")(joinedLines(outcome.lines));
}

py::list PythonSession::nodes() {
    const std::vector<NodeSummary> summaries = withHost([](ScriptSession& session) { return session.nodes(); });
    const py::object makeNode = py::module_::import("skintint").attr("Node");
    py::list listed;
    for (const NodeSummary& summary : summaries)
        listed.append(makeNode(summary.name, summary.typeName, summary.parentPath));
    return listed;
}

py::array PythonSession::colors(const std::string& mesh) {
    auto table = withHost([&](ScriptSession& session) { return readFound(session.mesh(mesh), copyColours); });
    return colourArray(valueOrRaise(std::move(table), RaisedError::Node));
}

py::array PythonSession::points(const std::string& mesh) {
    auto access = withHost([&](ScriptSession& session) { return session.mesh(mesh); });
    return pointArray(valueOrRaise(std::move(access), RaisedError::Node));
}

py::tuple PythonSession::weights(const std::string& cluster) {
    auto columns = withHost([&](ScriptSession& session) { return readFound(session.cluster(cluster), weightColumns); });
    return weightArrays(valueOrRaise(std::move(columns), RaisedError::Node));
}

std::vector<std::string> PythonSession::influences(const std::string& cluster) {
    // Under the lock: an import renames nodes.
    auto names = withHost([&](ScriptSession& session) { return readFound(session.cluster(cluster), influenceNames); });
    return valueOrRaise(std::move(names), RaisedError::Node);
}

}  // namespace host
