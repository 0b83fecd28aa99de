#pragma once
// The weight review page: one self-contained HTML file, its data and its
// WebGL viewer inside, that shows the meshes lit and turnable, lists the
// skin clusters' joints and colours a mesh with the joint picked as the
// skinTint command colours it. It opens from disk in a current browser
// and asks nothing of the network.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "scene/Mesh.h"

namespace host {

// One mesh as the page draws it.
struct ReviewMesh {
    std::string name;  // the shape's DAG path
    std::vector<Point3> points;  // in world space
    std::vector<std::uint32_t> triangles;  // three point indices each
    // The mesh's own colours as a display shows them: four bytes a vertex,
    // red, green, blue and 255 (coloured) or 0 (no colour). Empty when no
    // vertex has a colour.
    std::vector<std::uint8_t> colours;
};

// A vertex's weight, as the command's colour for it tells.
struct TintedWeight {
    int vertex = 0;
    float weight = 0.0f;
    // The side of the ramp the colour is on: the sign of the weight even
    // where the weight itself came back as 0 (a weight too small for the
    // colour's precision is still coloured).
    bool negative = false;
};

struct ReviewJoint {
    std::string name;
    std::string path;
    // False for an influence that the command cannot name, as an earlier
    // influence has the same node name: it has no weights to show.
    bool nameable = true;
    std::vector<TintedWeight> weights;  // the coloured vertices, by rising index
};

struct ReviewCluster {
    std::string name;
    std::size_t mesh = 0;  // index into ReviewPageContent::meshes
    std::vector<ReviewJoint> joints;  // in influence order
    // Why the command cannot show this cluster's joints at all (then none
    // of them has weights); empty when it can.
    std::string unavailable;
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
};

// Weights go into the page as whole multiples of 1/kReviewWeightSteps: a
// colour channel moves by less than half an 8-bit step.
constexpr int kReviewWeightSteps = 4096;

// The page for content. Names reach the page as data only (escaped JSON
// read by the page's script), never as markup or code. Fails on content
// that does not hold together (an index out of range, weights not in
// rising vertex order) or that would make a page too large to open.
Result<std::string> writeReviewPage(const ReviewPageContent& content);

}  // namespace host
