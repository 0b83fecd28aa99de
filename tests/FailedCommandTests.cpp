// Whatever a command line does wrong, the scene saved after it is byte for
// byte the one saved before it.
#include <gtest/gtest.h>

#include "base/FileText.h"
#include "formats/json/SceneJsonWriter.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const char* const kFailingLines[] = {
    "skinTint",
    "skinTint skinCluster1",
    "skinTint skinCluster1 elbow 2",
    "skinTint skinCluster1 elbow 1 -0.5",
    "skinTint skinCluster1 knee 1 0.5",
    "skinTint rigCluster elbow",
    "skinTint skinCluster2 hip 1 0.5",  // leg's cluster, arm selected: reads some weights, then fails
    "select nobody",
    "select arm.vtx[0:99]",
    "select arm.vtx[3:1]",
    "colors nobody",
    "unloadPlugin nobody",
    "loadPlugin /no/such/module.so",
    "frobnicate",
    "skinTint \"unclosed",
};

class FailedCommandTest : public ::testing::Test {
protected:
    // Saves through the host's own save, and reads the file back as bytes.
    std::string saved(const std::string& name) {
        const std::string path = folder + "/" + name + ".json";
        EXPECT_TRUE(host::saveSceneJson(host.scene(), path).ok());
        auto bytes = host::readFileText(path);
        EXPECT_TRUE(bytes.ok());
        return bytes.ok() ? bytes.value() : std::string();
    }

    std::string folder = scratchFolder("FailedCommand");
    TestHost host;
};

TEST_F(FailedCommandTest, LeavesTheSavedSceneByteIdentical) {
    for (const char* line : kFailingLines) {
        SCOPED_TRACE(line);
        host.useLimbScene();
        host.must("select arm");
        host.must("skinTint skinCluster1 elbow 1 0.2");  // colours to keep
        host.must("select arm.vtx[1:6]");
        const std::string before = saved("before");

        EXPECT_FALSE(host.run(line).ok);

        EXPECT_EQ(saved("after"), before);
    }
}

}  // namespace
}  // namespace skintest
