// What the command does when the selection gives it nothing to colour, or a
// mesh the named cluster does not deform: a prefixed message, status 1, and
// the scene exactly as it was.
#include <gtest/gtest.h>

#include "formats/json/SceneJsonWriter.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

struct GapCase {
    std::string selection;  // empty: nothing selected
    std::string arguments;
    std::string error;
};

const GapCase kGaps[] = {
    {"", "skinCluster1 elbow 1 0.2",
     "skinTint.mll: nothing is selected: select a skinned mesh or some of its vertices"},
    {"shoulder", "skinCluster1 elbow", "skinTint.mll: the first selected item is not a mesh: shoulder"},
    {"rigCluster", "skinCluster1 elbow", "skinTint.mll: the first selected item is not a mesh: rigCluster"},
    {"|shoulder|elbow arm", "skinCluster1 elbow", "skinTint.mll: the first selected item is not a mesh: elbow"},
    {"leg", "skinCluster1 elbow", "skinTint.mll: the selected mesh is not deformed by skinCluster1 (|leg|legShape)"},
    {"leg.vtx[0:1]", "skinCluster1 elbow 1 0.5",
     "skinTint.mll: the selected mesh is not deformed by skinCluster1 (|leg|legShape)"},
    // The lookup comes first: a joint the cluster lacks, or a cluster that
    // is not there, is the lookup's message whatever is selected.
    {"", "skinCluster1 nojoint", "skinTint.mll: could not find specified joint on influenced skin cluster"},
    {"shoulder", "skinCluster1 nojoint", "skinTint.mll: could not find specified joint on influenced skin cluster"},
    {"", "noCluster elbow", "skinTint.mll: could not find specified joint on influenced skin cluster"},
    {"leg", "skinCluster1 nojoint", "skinTint.mll: could not find specified joint on influenced skin cluster"},
};

TEST(SelectionGapTest, NothingToColourFailsAndLeavesTheSceneAsItWas) {
    TestHost host;
    for (const GapCase& row : kGaps) {
        SCOPED_TRACE("select " + row.selection + "; skinTint " + row.arguments);
        host.useLimbScene();
        host.must(row.selection.empty() ? "select -clear" : "select " + row.selection);
        const std::string before = host::writeSceneJson(host.scene());

        const Outcome outcome = host.run("skinTint " + row.arguments);

        EXPECT_FALSE(outcome.ok);
        // The module's message comes first; the host may add a hint below it.
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), "Error: " + row.error + "\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(host::writeSceneJson(host.scene()), before);
    }
}

}  // namespace
}  // namespace skintest
