#pragma once
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace host {

class Host;
class MeshShape;
class Scene;
class SkinCluster;

struct ScriptSessionOptions {
    std::string pluginPath;  // the skinTint module
    std::string workerPath;  // skinhost-import
    std::optional<double> importTimeoutSeconds;  // ImportLimits' own when none
};

// What one command line printed, and whether it succeeded.
struct CommandOutcome {
    bool succeeded = false;
    std::vector<std::string> lines;  // its console output, a line each
    std::string error;  // when it failed: what follows "Error: ", a line per error
    std::vector<std::string> hints;  // the host's indented lines below an error: what there is to choose
};

// A node of the scene as nodes() lists it.
struct NodeSummary {
    std::string name;
    std::string typeName;
    std::optional<std::string> parentPath;  // the DAG parent's full path; none at the top or off the DAG
};

// A mesh or a skin cluster of the scene, for reading its data. The node
// and the scene it belongs to live as long as keep does, even once the
// session shows another scene or has ended (scene lifetime below).
struct MeshAccess {
    std::shared_ptr<const void> keep;
    const MeshShape* shape = nullptr;
};
struct ClusterAccess {
    std::shared_ptr<const void> keep;
    const SkinCluster* cluster = nullptr;
};

// The host running inside another program's process (a script's): its
// builtin commands and the skinTint module loaded, its console captured.
// What skinhost does with a scene file, a command line or an output file,
// a session does on request, with the same messages.
//
// One host runs in a process at a time (HostState), so start() fails while
// another session, or any host, runs. Not thread-safe: callers serialise.
//
// Scene lifetime: a node's points and weights never change once its scene
// is shown, and a scene is replaced only between commands (HostState), by
// open() and by the session's end. Each shown scene has a keeper, shared
// by every MeshAccess and ClusterAccess into it; a replaced scene goes to
// its keeper, which drops it when the last access does. So data read
// through an access stays valid while its keep lives.
class ScriptSession {
public:
    // Fails, saying why, when a host already runs here or the module does
    // not load.
    static Result<std::unique_ptr<ScriptSession>> start(const ScriptSessionOptions& options);
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Reads a scene file by its content and shows it in place of the
    // scene, as skinhost SCENE does; the scene stays as it was on failure.
    Status open(const std::string& path);
    // Adds a file's nodes to the scene, as the import command does.
    Status load(const std::string& path);
    // Runs one command line (or its words), as skinhost -c does.
    CommandOutcome run(std::string_view line);
    CommandOutcome run(const std::vector<std::string>& words);
    // Saves in any format save takes, a review page for .html (with the
    // changes the last compare found, as save writes it).
    Status save(const std::string& path);

    std::vector<NodeSummary> nodes() const;
    // A mesh shape by the name of the shape or of its transform.
    Result<MeshAccess> mesh(const std::string& name);
    Result<ClusterAccess> cluster(const std::string& name);

    // What was said along the way since the last call, without "Warning: ":
    // notes on files read, pictures drawn, modules unloaded.
    std::vector<std::string> takeWarnings();

private:
    struct SceneKeeper;
    ScriptSession();
    // What the command just run printed, and its errors.
    CommandOutcome outcomeOf(bool succeeded);
    // Gathers the console's error stream: warnings kept, errors returned,
    // the indented lines below an error into hints when asked for.
    std::string takeErrors(std::vector<std::string>* hints = nullptr);

    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<Host> host_;
    std::shared_ptr<SceneKeeper> keeper_;  // the shown scene's
    std::vector<std::string> warnings_;
};

}  // namespace host
