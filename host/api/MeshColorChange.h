#pragma once
#include <memory>
#include <vector>

#include "MColorArray.h"
#include "MDGModifier.h"
#include "MIntArray.h"
#include "scene/Node.h"

namespace host {

// A change of vertex colours on one mesh that can be made and taken back.
class MeshColorChange {
public:
    MeshColorChange(MeshShape& mesh, const MColorArray& colors, const MIntArray& vertices);
    void apply();
    void revert();

private:
    struct Before {
        int vertex;
        bool had;
        MColor color;
    };
    MeshShape& mesh_;
    MColorArray colors_;
    MIntArray vertices_;
    std::vector<Before> before_;
};

}  // namespace host

struct MDGModifier::Queue {
    std::vector<std::unique_ptr<host::MeshColorChange>> changes;
    std::size_t applied = 0;  // changes[0, applied) are in effect
};
