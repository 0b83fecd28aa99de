// How the command finds the skin cluster and the joint: by whole node names,
// skin clusters only, first match wins; and what the host adds below the
// command's message when a name is wrong.
#include <gtest/gtest.h>

#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string E = "Error: skinTint.mll: could not find specified joint on influenced skin cluster\n";

struct LookupCase {
    std::string why;
    std::string selection;
    std::string arguments;
    std::string error;             // empty: succeeds
    std::string hint;              // with an error: the host's line below it
    std::string mesh;              // on success: this mesh ...
    std::map<int, MColor> colors;  // ... holds exactly these colours
};

const std::string kClusters = "  the skin clusters: skinCluster1, skinCluster2";
const std::string kArmJoints = "  skinCluster1 has: shoulder, elbow, wrist";

const LookupCase kLookups[] = {
    {"the second of two clusters is found by its name", "leg", "skinCluster2 hip", "", "", "legShape",
     {{1, MColor(1, 0, 0, 1)}}},
    {"a transform named like the cluster, met first, is not taken", "arm", "skinCluster1 wrist", "", "", "armShape",
     {{6, MColor(1, 0, 0, 1)}}},
    {"of two influences named elbow the first in the list is used", "leg", "skinCluster2 elbow", "", "", "legShape",
     {{0, MColor(1, 0.25f, 0, 1)}}},
    {"a node of another type with the name is never a cluster", "arm", "rigCluster elbow", E, kClusters, "", {}},
    {"no node of that name", "arm", "skinCluster9 elbow", E, kClusters + " (did you mean 'skinCluster1'?)", "", {}},
    {"names compare case and all", "arm", "SkinCluster1 elbow", E, kClusters + " (did you mean 'skinCluster1'?)", "", {}},
    {"a joint in the scene but not an influence", "arm", "skinCluster1 hip", E, kArmJoints, "", {}},
    {"a joint given as a DAG path does not match its node name", "arm", "skinCluster1 |shoulder|elbow", E, kArmJoints,
     "", {}},
    {"no partial match of a joint name", "arm", "skinCluster1 elb", E, kArmJoints, "", {}},
    {"a joint's name in another case", "arm", "skinCluster1 Elbow", E, kArmJoints + " (did you mean 'elbow'?)", "", {}},
    {"the second cluster's joints for the second cluster", "leg", "skinCluster2 knee", E,
     "  skinCluster2 has: hip, elbow", "", {}},
};

TEST(LookupTest, ClusterAndJointAreFoundByWholeNodeNames) {
    TestHost host;
    for (const LookupCase& row : kLookups) {
        SCOPED_TRACE(row.why);
        host.useLimbScene();
        host.must("select " + row.selection);
        const Outcome outcome = host.run("skinTint " + row.arguments);
        if (!row.error.empty()) {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.err, row.error + row.hint + "\n");
            EXPECT_EQ(host.colors("armShape"), (std::map<int, MColor>{{6, kPreset}}));
            EXPECT_TRUE(host.colors("legShape").empty());
            continue;
        }
        ASSERT_TRUE(outcome.ok) << outcome.err;
        auto expected = row.colors;
        if (row.mesh == "armShape") expected[6] = row.colors.count(6) ? row.colors.at(6) : kPreset;
        EXPECT_EQ(host.colors(row.mesh), expected);
    }
}

}  // namespace
}  // namespace skintest
