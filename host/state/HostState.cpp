#include "state/HostState.h"

#include <cassert>

#include "scene/Scene.h"

namespace host {

namespace {
HostState* currentState = nullptr;
}

HostState::HostState(Console console) : console_(console), scene_(std::make_unique<Scene>()) {
    assert(!currentState && "one host at a time");
    currentState = this;
}

HostState::~HostState() { currentState = nullptr; }

HostState* HostState::current() { return currentState; }

std::unique_ptr<Scene> HostState::replaceScene(std::unique_ptr<Scene> scene) {
    selection_.clear();
    comparison_.reset();
    std::swap(scene_, scene);
    return scene;
}

const FileComparison& HostState::keepComparison(FileComparison comparison) {
    comparison_ = std::move(comparison);
    return *comparison_;
}

}  // namespace host
