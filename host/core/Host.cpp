#include "core/Host.h"

#include <cassert>

namespace host {

namespace {
Host* currentHost = nullptr;
}

Host::Host(Console console) : console_(console), scene_(std::make_unique<Scene>()), plugins_(commands_) {
    assert(!currentHost && "one Host at a time");
    currentHost = this;
}

Host::~Host() {
    // Plug-ins call back into the host API while they unload, so they go
    // while this host is still the current one.
    plugins_.unloadAll();
    currentHost = nullptr;
}

Host& Host::current() { return *currentHost; }

bool Host::exists() { return currentHost != nullptr; }

std::unique_ptr<Scene> Host::replaceScene(std::unique_ptr<Scene> scene) {
    selection_.clear();
    std::swap(scene_, scene);
    return scene;
}

}  // namespace host
