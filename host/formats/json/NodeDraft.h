#pragma once
#include <array>
#include <string>
#include <vector>

#include "MColor.h"
#include "formats/json/IndexColumn.h"
#include "formats/json/JsonPlace.h"
#include "scene/Mesh.h"

namespace host::jsonscene {

// One member of a node as read: absent, or present with its value or its
// first problem.
template <typename T>
struct Part {
    bool present = false;
    T value{};
    Problem problem;
    void reset() {
        *this = Part();
        present = true;
    }
};

// The faces of a mesh: flat, and the corners checked later against the
// point count.
struct Faces {
    std::vector<int> starts{0};
    IndexColumn corners;
};

// The colours of a mesh: [vertex, r, g, b, a] each.
struct Colours {
    IndexColumn vertices;
    std::vector<MColor> colors;
};

// A cluster's weights: [vertex, influence, weight] each.
struct Weights {
    IndexColumn vertices;
    IndexColumn influences;
    std::vector<float> weights;
};

// A node object of the file as read, each member with its first problem,
// before any is checked against the others or against other nodes.
struct NodeDraft {
    Part<std::string> name;
    Part<std::string> type;
    Part<int> parent;  // present and not null; value kWild when not an index
    Part<std::array<float, 16>> matrix;
    Part<std::vector<Point3>> points;
    Part<Faces> faces;
    Part<Colours> colors;
    Part<IndexColumn> geometry;
    Part<IndexColumn> influences;
    Part<Weights> weights;
};

}  // namespace host::jsonscene
