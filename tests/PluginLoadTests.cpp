// Loading and unloading modules: the checks the host makes, what the module
// registers and declares, and what happens when either side refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "loader/ModuleLibrary.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

std::string fakeModule(const std::string& variant) {
    return std::string(FAKE_MODULE_FOLDER) + "/fake_" + variant + FAKE_MODULE_SUFFIX;
}

// A library that the system's own search finds by its bare name.
#if defined(_WIN32)
const std::string kSystemLibrary = "kernel32.dll";
#else
const std::string kSystemLibrary = "libc.so.6";
#endif

TEST(PluginLoadTest, LoadingRegistersTheCommandQuietlyUnderTheLoadIdentity) {
    TestHost host(false);
    auto loaded = host.host().plugins().load(modulePath());
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(host.takeOut(), "");
    EXPECT_EQ(host.takeErr(), "");

    const host::CommandEntry* command = host.host().commands().find("skinTint");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->owner, loaded.value());
    EXPECT_EQ(loaded.value()->name(), "skinTint");
    EXPECT_EQ(loaded.value()->apiVersion(), "201000");
    EXPECT_EQ(loaded.value()->identities(), (std::vector<host::PluginIdentity>{{"Qorvel", "2010", "Any"}}));
}

TEST(PluginLoadTest, UnloadingRemovesExactlyTheCommandUnderTheUnloadIdentity) {
    TestHost host;
    const std::size_t commandsBefore = host.host().commands().all().size();
    auto unloaded = host.host().plugins().unload("skinTint");
    ASSERT_TRUE(unloaded.ok()) << unloaded.error().message;
    EXPECT_EQ(unloaded->identities,
              (std::vector<host::PluginIdentity>{{"Qorvel", "2010", "Any"}, {"Unknown", "Unknown", "Any"}}));
    EXPECT_TRUE(unloaded->leftoverCommands.empty());
    EXPECT_EQ(host.host().commands().find("skinTint"), nullptr);
    EXPECT_EQ(host.host().commands().all().size(), commandsBefore - 1);
    EXPECT_EQ(host.host().plugins().find("skinTint"), nullptr);
    EXPECT_EQ(host.takeErr(), "");
    EXPECT_FALSE(host.run("skinTint skinCluster1 elbow").ok);
}

TEST(PluginLoadTest, ASecondCopyIsRefusedRegistrationAndReportsIt) {
    TestHost host;
    const std::string copy = scratchFolder("SecondCopy") + "/skinTint2" + FAKE_MODULE_SUFFIX;
    std::filesystem::copy_file(modulePath(), copy);

    auto second = host.host().plugins().load(copy);

    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "initializePlugin of plug-in '" + copy +
                                          "' failed: command 'skinTint' is already registered by plug-in 'skinTint'");
    EXPECT_EQ(host.takeErr(),
              "registerCommand: command 'skinTint' is already registered by plug-in 'skinTint' (kFailure)\n");
    EXPECT_EQ(host.host().plugins().find("skinTint2"), nullptr);
    EXPECT_EQ(host.host().commands().find("skinTint")->owner, host.host().plugins().find("skinTint"));
}

TEST(PluginLoadTest, ARefusedDeregistrationKeepsThePluginLoadedAndWorking) {
    TestHost host;
    host.useLimbScene();
    host.host().commands().pin("skinTint");

    auto refused = host.host().plugins().unload("skinTint");

    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "uninitializePlugin of plug-in 'skinTint' failed: command 'skinTint' is in use and cannot be removed; "
              "the plug-in stays loaded");
    EXPECT_EQ(host.takeErr(), "deregisterCommand: command 'skinTint' is in use and cannot be removed (kFailure)\n");
    ASSERT_NE(host.host().plugins().find("skinTint"), nullptr);
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow");

    host.host().commands().pin("skinTint", false);
    EXPECT_TRUE(host.host().plugins().unload("skinTint").ok());
}

TEST(PluginLoadTest, AModuleLoadsFromAPathInAnyScript) {
    const std::string folder = scratchFolder("AnyScript") + "/Ünïcode модуль 模块";
    const std::string copy = folder + "/skïnTint" + FAKE_MODULE_SUFFIX;
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    std::filesystem::copy_file(std::filesystem::u8path(modulePath()), std::filesystem::u8path(copy));
    TestHost host(false);
    host.useLimbScene();

    auto loaded = host.host().plugins().load(copy);

    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded.value()->name(), "skïnTint");
    EXPECT_EQ(loaded.value()->path(), copy);
    host.must("select arm");
    host.must("skinTint skinCluster1 elbow");
    EXPECT_TRUE(host.host().plugins().unload("skïnTint").ok());
}

TEST(PluginLoadTest, TheModuleExportsTheVersionAsSixCharactersAndANul) {
    auto library = host::ModuleLibrary::open(modulePath());
    ASSERT_TRUE(library.ok()) << library.error().message;
    auto version = library->symbol("MApiVersion");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(std::memcmp(version.value(), "201000", 7), 0);
}

struct RefusalCase {
    std::string why;
    std::string path;
    std::string error;  // the start of the loader's message
};

TEST(PluginLoadTest, TheLoaderRefusesWhatItCannotRunAndLeavesNothingBehind) {
    const std::string folder = scratchFolder("Refusals");
    const std::string notALibrary = folder + "/notALibrary" + FAKE_MODULE_SUFFIX;
    std::ofstream(notALibrary) << "this is text, not a library\n";

    const RefusalCase rows[] = {
        {"a missing file", folder + "/missing" + FAKE_MODULE_SUFFIX, "cannot open plug-in '" + folder + "/missing"},
        {"not a library", notALibrary, "cannot open plug-in '" + notALibrary + "': "},
        {"a bare name, not looked for in the system's folders", kSystemLibrary,
         "cannot open plug-in '" + kSystemLibrary + "': "},
        {"no version", fakeModule("noVersion"),
         "plug-in '" + fakeModule("noVersion") + "' does not export 'MApiVersion': it was not built for this host"},
        {"a newer version", fakeModule("newerVersion"),
         "plug-in '" + fakeModule("newerVersion") + "' was built for host API 201100, newer than this host's 201000"},
        {"a version that is no number", fakeModule("badVersionText"),
         "plug-in '" + fakeModule("badVersionText") + "' has an MApiVersion that is not a version number"},
        {"no initializePlugin", fakeModule("noInitialize"),
         "plug-in '" + fakeModule("noInitialize") + "' does not export 'initializePlugin'"},
        {"a failing initializePlugin", fakeModule("failingInitialize"),
         "initializePlugin of plug-in '" + fakeModule("failingInitialize") +
             "' failed: the fake module refuses to start"},
    };
    TestHost host;
    const std::size_t commandsBefore = host.host().commands().all().size();
    for (const RefusalCase& row : rows) {
        SCOPED_TRACE(row.why);
        auto loaded = host.host().plugins().load(row.path);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message.rfind(row.error, 0), 0u) << loaded.error().message;
        EXPECT_EQ(host.host().plugins().plugins().size(), 1u);  // only skinTint
        EXPECT_EQ(host.host().commands().all().size(), commandsBefore);
    }
}

TEST(PluginLoadTest, APluginOfTheSameNameIsNotLoadedTwice) {
    TestHost host;
    auto again = host.host().plugins().load(modulePath());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "a plug-in named 'skinTint' is already loaded, from '" + modulePath() + "'");
}

TEST(PluginLoadTest, UnloadThenLoadAgainRegistersAfresh) {
    TestHost host;
    host.useLimbScene();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        host.must("unloadPlugin skinTint");
        EXPECT_FALSE(host.run("skinTint skinCluster1 elbow").ok);
        host.must("loadPlugin " + modulePath());
        host.must("select arm");
        host.must("skinTint skinCluster1 elbow");
    }
}

}  // namespace
}  // namespace skintest
