// The command's arguments: which lines run, and which message each bad one
// shows. After any error no result is printed and no colour changes.
#include <gtest/gtest.h>

#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string A = "skinTint.mll: must specify skinCluster name";
const std::string B = "skinTint.mll: must specify joint name";
const std::string C = "skinTint.mll: 3rd arguement must be either 0 or 1. (global/local)";
const std::string D = "skinTint.mll: could not set 4th argument. (float baseCol)";
const std::string E = "skinTint.mll: could not find specified joint on influenced skin cluster";
const std::string OK = "";

struct ArgumentCase {
    std::string arguments;
    std::string error;  // empty: the command succeeds
};

const ArgumentCase kArgumentCases[] = {
    {"", A},
    {"skinCluster1", B},
    {"skinCluster1 elbow", OK},
    {"skinCluster1 elbow 0", OK},
    {"skinCluster1 elbow 1", OK},
    {"skinCluster1 elbow -0", OK},
    {"skinCluster1 elbow 2", C},
    {"skinCluster1 elbow -1", C},
    {"skinCluster1 elbow local", C},
    {"skinCluster1 elbow 1.0", C},
    {"skinCluster1 elbow 0x1", C},
    {"skinCluster1 elbow \" 1\"", C},
    {"skinCluster1 elbow \"\"", C},
    {"skinCluster1 elbow 99999999999", C},
    {"skinCluster1 elbow 1 0", OK},
    {"skinCluster1 elbow 1 3.5", OK},
    {"skinCluster1 elbow 1 -0", OK},
    {"skinCluster1 elbow 1 -0.5", D},
    {"skinCluster1 elbow 1 grey", D},
    {"skinCluster1 elbow 1 nan", D},
    {"skinCluster1 elbow 1 inf", D},
    {"skinCluster1 elbow 1 0x1", D},
    {"skinCluster1 elbow 1 1e999", D},
    {"skinCluster1 elbow 1 1e39", D},  // a double, but beyond float range
    {"skinCluster1 elbow 2 -0.5", C},  // the first bad argument is the one reported
    {"skinCluster1 elbow 1 0.2 extra ignored", OK},
    {"skinCluster1 elbow 1 0.2 1 \"\"", OK},
    {"\"\" elbow", E},
    {"skinCluster1 \"\"", E},
};

class ArgumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.useLimbScene();
        host.must("select arm");
    }
    TestHost host;
};

TEST_F(ArgumentTest, EachLineRunsOrShowsItsMessage) {
    for (const ArgumentCase& row : kArgumentCases) {
        SCOPED_TRACE("skinTint " + row.arguments);
        host.useLimbScene();
        host.must("select arm");
        const auto before = host.colors("armShape");

        const Outcome outcome = host.run("skinTint " + row.arguments);

        if (row.error.empty()) {
            EXPECT_TRUE(outcome.ok);
            EXPECT_EQ(outcome.out, "skinTint command executed1!\n");
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.err, "Error: " + row.error + "\n");
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(host.colors("armShape"), before);
        }
    }
}

TEST_F(ArgumentTest, OnlyTheTwoRequiredArgumentsMeanGlobalModeWithoutGrey) {
    host.must("select arm.vtx[5]");  // global mode ignores the selected vertices
    host.must("skinTint skinCluster1 elbow");
    const auto colors = host.colors("armShape");
    EXPECT_EQ(colors.count(0), 1u);
    EXPECT_EQ(colors.count(5), 0u);  // zero weight: left out, no grey
}

}  // namespace
}  // namespace skintest
