#pragma once
#include <string>
#include <vector>

#include "MApiDefs.h"
#include "MObject.h"
#include "MStatus.h"
#include "loader/ModuleLibrary.h"

namespace host {

// What a plug-in says of itself each time it makes an MFnPlugin.
struct PluginIdentity {
    std::string vendor;
    std::string version;
    std::string requiredApiVersion;
    bool operator==(const PluginIdentity& other) const {
        return vendor == other.vendor && version == other.version && requiredApiVersion == other.requiredApiVersion;
    }
};

using PluginEntry = MStatus (*)(MObject);

// One loaded plug-in module: its library, its entries and what it declared.
class HOST_API Plugin {
public:
    Plugin(std::string name, ModuleLibrary library, PluginEntry initialize, PluginEntry uninitialize,
           std::string apiVersion);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return library_.path(); }
    const std::string& apiVersion() const { return apiVersion_; }  // its MApiVersion text

    // Every identity declared so far, oldest first; the last is current.
    const std::vector<PluginIdentity>& identities() const { return identities_; }
    void declare(PluginIdentity identity) { identities_.push_back(std::move(identity)); }

    // Call the module's entries; an exception thrown by one comes back as a
    // failing status that says so.
    MStatus initialize();
    MStatus uninitialize();

private:
    std::string name_;
    ModuleLibrary library_;
    PluginEntry initialize_;
    PluginEntry uninitialize_;
    std::string apiVersion_;
    std::vector<PluginIdentity> identities_;
};

}  // namespace host
