#include "BenchHost.h"

#include <stdexcept>

#include "app/SkinHost.h"
#include "shell/BuiltinCommands.h"
#include "shell/CommandRunner.h"

namespace bench {

BenchHost::BenchHost() : host_(std::make_unique<host::Host>(host::Console{&out_, &err_})) {
    host::registerBuiltinCommands(*host_);
    auto loaded = host_->plugins().load(host::defaultPluginPath());
    if (!loaded) throw std::runtime_error(loaded.error().message);
}

host::Scene& BenchHost::freshScene() {
    host_->replaceScene(std::make_unique<host::Scene>());
    return host_->scene();
}

bool BenchHost::run(const std::string& line) { return host::runCommandLine(*host_, line).ok(); }

std::string BenchHost::lastError() {
    std::string text = err_.str();
    err_.str("");
    return text;
}

}  // namespace bench
