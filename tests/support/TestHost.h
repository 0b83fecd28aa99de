#pragma once
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MColor.h"
#include "MSelectionList.h"
#include "base/Cancellation.h"
#include "scene/SkinWeights.h"
#include "session/Host.h"

namespace skintest {

// What one command line did.
struct Outcome {
    bool ok;
    std::string out;
    std::string err;
};

// A host with its console captured, the builtins registered and, unless
// asked otherwise, the skinTint module loaded from the build.
class TestHost {
public:
    explicit TestHost(bool loadModule = true);

    host::Host& host() { return *host_; }
    host::Scene& scene() { return host_->scene(); }
    // Replaces the scene with a fresh buildLimbScene() and clears the selection.
    void useLimbScene();

    // Runs one command line; out and err hold only what it printed.
    Outcome run(const std::string& line);
    // Runs a line that must succeed; fails the test otherwise.
    void must(const std::string& line);

    // The colours a mesh (or its transform) holds, by vertex.
    std::map<int, MColor> colors(const std::string& mesh);
    // Everything printed since the last run().
    std::string takeOut();
    std::string takeErr();

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<host::Host> host_;
};

// The small scene most tests share:
//
//   |skinCluster1 (a transform named like a cluster)  rigCluster (objectSet)
//   |arm (transform)            |shoulder (joint)
//     |arm|armShape (mesh, 8)     |shoulder|elbow (joint)
//   |leg (transform)                |shoulder|elbow|wrist (joint)
//     |leg|legShape (mesh, 4)   |hip (joint)
//                                 |hip|elbow (joint, a second "elbow")
//   skinCluster1: deforms armShape, influences shoulder, elbow, wrist
//   skinCluster2: deforms legShape, influences hip, hip|elbow, shoulder|elbow
//
// Elbow's weights on armShape, by vertex: 1, 0.5, 1.2, -0.25, -1, 0, 0, 0.001.
// Vertex 6 of armShape holds the colour kPreset before any command runs.
void buildLimbScene(host::Scene& scene);
const MColor kPreset(0.1f, 0.2f, 0.3f, 0.4f);

// A mesh's faces as lists of vertex indices, face by face.
std::vector<std::vector<int>> facesOf(const host::Mesh& mesh);
// Skin weights made from entries, which the test expects to be valid
// (a failure is reported, and empty weights come back).
host::SkinWeights skinWeightsOf(int vertexCount, int influenceCount, std::vector<host::WeightEntry> entries);

// The running host's active selection, as a module reads it.
MSelectionList activeSelection();

// Clears the process's cancellation (what Ctrl-C sets) when it goes, so
// that a test that sets it leaves it as it found it, however it ends.
struct ClearsCancellation {
    ClearsCancellation() = default;
    ClearsCancellation(const ClearsCancellation&) = delete;
    ClearsCancellation& operator=(const ClearsCancellation&) = delete;
    ~ClearsCancellation() { host::cancellation().clear(); }
};

// The path of the built skinTint module, in UTF-8.
std::string modulePath();
// A new, empty folder for the running test, in UTF-8: named for it and
// unlike any other (another run of the tests at the same time has its
// own), made anew on each call, and removed with all it holds when the
// test ends; kept, and its place printed, when the test failed.
std::string scratchFolder(const std::string& testName);

}  // namespace skintest
