#pragma once
// The weight review page: one self-contained HTML file, its data and its
// WebGL viewer inside, that shows the meshes lit and turnable, lists the
// skin clusters' joints and colours a mesh with the joint picked as the
// skinTint command colours it, or with every joint at once, each in its
// own colour; after a comparison with an earlier version, each joint's
// change since. It opens from disk in a current browser and asks nothing
// of the network.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "scene/ClusterComparison.h"
#include "scene/Mesh.h"

namespace host {

// One mesh as the page draws it.
struct ReviewMesh {
    std::string name;  // the shape's DAG path
    std::vector<Point3> points;  // in world space
    // The faces as a Mesh holds them: face f's corners are faceVertices
    // from faceStarts[f] up to faceStarts[f + 1]. The page draws each as a
    // fan from its first corner, as pictures do.
    std::vector<int> faceStarts{0};
    std::vector<int> faceVertices;
    // The mesh's own colours as a display shows them: four bytes a vertex,
    // red, green, blue and 255 (coloured) or 0 (no colour). Empty when no
    // vertex has a colour.
    std::vector<std::uint8_t> colours;
};

// A vertex's weight for one joint, as the skin stores it: never 0 nor NaN
// (the command shows a weight that is above or below 0, and no other).
struct ReviewWeight {
    int vertex = 0;
    float weight = 0.0f;
};

struct ReviewJoint {
    std::string name;
    std::string path;
    // Which of the page's joints this is: the influences of several
    // clusters on one node share the number, and with it their colour in
    // the view of every joint at once.
    int node = 0;
    // False for an influence that the command cannot name, as an earlier
    // influence has the same node name: the page lists it but cannot show
    // it alone. Its weights still count in the view of every joint.
    bool nameable = true;
    std::vector<ReviewWeight> weights;  // by rising vertex
};

struct ReviewCluster {
    std::string name;
    std::size_t mesh = 0;  // index into ReviewPageContent::meshes
    std::vector<ReviewJoint> joints;  // in influence order
    // Why the command cannot show this cluster's joints at all; empty when
    // it can. Their weights still count in the view of every joint.
    std::string unavailable;
    // What the page's comparison found in this cluster, the most changed
    // joints first: each joint's afterInfluence indexes joints (-1 for one
    // removed since), its changes by rising vertex. None when the page has
    // no comparison, or its comparison did not take in this cluster, which
    // notCompared then says why.
    std::optional<ClusterComparison> changes;
    std::string notCompared;
};

// The comparison whose changes a page shows: the page's scene is the later
// version.
struct ReviewComparison {
    std::string before;  // the earlier version, as the user named it
    double tolerance = 0.0;  // what counted as no change
};

struct ReviewPageContent {
    std::string fileName;  // the page's own name, shown as its title
    std::string written;   // when it was written, shown under the title
    // The scene's up direction (Scene::upDirection), which the view stands
    // the meshes on and turns about, as pictures do: any length; one that
    // is not finite or has no length counts as y up.
    Point3 up{0, 1, 0};
    std::vector<ReviewMesh> meshes;
    std::vector<ReviewCluster> clusters;
    // None: the page has no changes view.
    std::optional<ReviewComparison> comparison;
};

// Weights go into the page as whole multiples of 1/kReviewWeightSteps: a
// colour channel moves by less than half an 8-bit step.
constexpr int kReviewWeightSteps = 4096;

// The page for content, its first view framed and lit as pictures are
// (scene/ViewConventions.h). Names reach the page as data only (escaped
// JSON read by the page's script), never as markup or code. Fails on
// content that does not hold together (an index out of range, faces out of
// order, weights or changes not in rising vertex order, weights of 0) or
// that would make a page too large to open.
Result<std::string> writeReviewPage(const ReviewPageContent& content);

}  // namespace host
