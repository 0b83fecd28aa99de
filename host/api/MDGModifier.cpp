#include "MDGModifier.h"

#include <vector>

#include "api/MeshColorChange.h"

namespace host {

MeshColorChange::MeshColorChange(MeshShape& mesh, const MColorArray& colors, const MIntArray& vertices)
    : mesh_(mesh), colors_(colors), vertices_(vertices) {}

void MeshColorChange::apply() {
    Mesh& mesh = mesh_.mesh();
    before_.clear();
    before_.reserve(vertices_.length());
    for (unsigned int j = 0; j < vertices_.length(); ++j) {
        const int v = vertices_[j];
        before_.push_back({v, mesh.hasColor(v), mesh.color(v)});
        mesh.setColor(v, colors_[j]);
    }
}

void MeshColorChange::revert() {
    Mesh& mesh = mesh_.mesh();
    // Newest first, so a vertex listed twice gets its first colour back.
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
        if (it->had)
            mesh.setColor(it->vertex, it->color);
        else
            mesh.clearColor(it->vertex);
    }
    before_.clear();
}

}  // namespace host

MDGModifier::MDGModifier() : queue_(std::make_unique<Queue>()) {}
MDGModifier::~MDGModifier() = default;

MStatus MDGModifier::doIt() {
    for (; queue_->applied < queue_->changes.size(); ++queue_->applied) queue_->changes[queue_->applied]->apply();
    return MStatus::kSuccess;
}

MStatus MDGModifier::undoIt() {
    for (; queue_->applied > 0; --queue_->applied) queue_->changes[queue_->applied - 1]->revert();
    return MStatus::kSuccess;
}
