#include "loader/Plugin.h"

#include "api/ObjectAccess.h"

namespace host {

Plugin::Plugin(std::string name, ModuleLibrary library, PluginEntry initializeEntry, PluginEntry uninitializeEntry,
               std::string apiVersion)
    : name_(std::move(name)),
      library_(std::move(library)),
      initialize_(initializeEntry),
      uninitialize_(uninitializeEntry),
      apiVersion_(std::move(apiVersion)) {}

MStatus Plugin::initialize() { return initialize_(ObjectAccess::pluginObject(*this)); }

MStatus Plugin::uninitialize() { return uninitialize_(ObjectAccess::pluginObject(*this)); }

}  // namespace host
