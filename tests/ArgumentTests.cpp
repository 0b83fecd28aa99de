// The command's arguments: which lines run, and which message each bad one
// shows. After any error no result is printed and no colour changes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "formats/json/SceneJsonWriter.h"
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
    {"skinCluster1 elbow 1 -1e-50", OK},  // rounds to -0, which is not below 0
    {"skinCluster1 elbow 1 -1e-45", D},   // rounds to the negative float nearest 0
    {"skinCluster1 elbow 1 3.4028235e38", OK},  // the largest float, as the host prints it
    {"skinCluster1 elbow 1 3.40282357e38", D},  // beyond it by more than half a step
    {"skinCluster1 elbow 1 -3.4028235e38", D},
    {"skinCluster1 elbow 2 -0.5", C},  // the first bad argument is the one reported
    {"skinCluster1 elbow 1 0.2 extra ignored", OK},
    {"skinCluster1 elbow 1 0.2 1 \"\"", OK},
    {"\"\" elbow", E},
    {"skinCluster1 \"\"", E},
};

// The module's message: the first line of what a failed command printed,
// below which the host may add lines of its own (GuidanceTests).
std::string moduleMessage(const std::string& err) { return err.substr(0, err.find('\n') + 1); }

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
            EXPECT_EQ(moduleMessage(outcome.err), "Error: " + row.error + "\n");
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(host.colors("armShape"), before);
        }
    }
}

// The grey is the float the 4th argument rounds to, to nearest; refused
// when that float is below 0 or there is none. The edge is half a step
// beyond the largest float, 2^128 - 2^103: exactly there rounding ties to
// infinity.
struct GreyCase {
    std::string text;
    std::optional<float> grey;  // none: refused with message D
};

const GreyCase kGreyCases[] = {
    {"0.2", 0.2f},
    {"-0", -0.0f},
    {"-1e-50", -0.0f},
    {"-7e-46", -0.0f},                 // under half the smallest float: -0
    {"-7.1e-46", std::nullopt},        // over it: the smallest negative float
    {"1e-50", 0.0f},
    {"3.4028235e38", FLT_MAX},         // as the host prints FLT_MAX
    {"3.4028235e+38", FLT_MAX},
    {"3.40282356e38", FLT_MAX},
    {"3.4028235677973362e38", FLT_MAX},  // the double just below the edge
    {"3.4028235677973366e38", std::nullopt},  // the edge, 340282356779733661637539395458142568448
    {"340282356779733661637539395458142568448", std::nullopt},
    {"3.40282357e38", std::nullopt},
    {"1e39", std::nullopt},
};

TEST_F(ArgumentTest, TheFourthArgumentIsTheFloatItRoundsTo) {
    for (const GreyCase& row : kGreyCases) {
        SCOPED_TRACE(row.text);
        host.useLimbScene();
        host.must("select arm");
        const Outcome outcome = host.run("skinTint skinCluster1 elbow 1 " + row.text);
        if (!row.grey) {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.err, "Error: " + D + "\n");
            continue;
        }
        ASSERT_TRUE(outcome.ok) << outcome.err;
        const MColor grey = host.colors("armShape").at(5);  // elbow has no weight on vertex 5
        EXPECT_EQ(grey.r, *row.grey);
        EXPECT_EQ(std::signbit(grey.r), std::signbit(*row.grey));
        EXPECT_EQ(grey.b, *row.grey);
        EXPECT_EQ(grey.a, 1.0f);
    }
}

TEST_F(ArgumentTest, OnlyTheTwoRequiredArgumentsMeanGlobalModeWithoutGrey) {
    host.must("select arm.vtx[5]");  // global mode ignores the selected vertices
    host.must("skinTint skinCluster1 elbow");
    const auto colors = host.colors("armShape");
    EXPECT_EQ(colors.count(0), 1u);
    EXPECT_EQ(colors.count(5), 0u);  // zero weight: left out, no grey
}

// Hostile texts, each put in turn in every argument position of an otherwise
// good line. Names accept any text (and so find nothing); the number
// positions take only a plain decimal of the right kind.
struct HostileText {
    std::string why;
    std::string text;
    bool isMode;     // accepted as the 3rd argument
    bool isBaseCol;  // accepted as the 4th argument
};

const HostileText kHostileTexts[] = {
    {"empty", "", false, false},
    {"1 MB of digits", std::string(1 << 20, '7'), false, false},
    {"1 MB of zeros before a 1", std::string(1 << 20, '0') + "1", true, true},
    {"a 1 MB fraction that underflows", "0." + std::string(1 << 20, '0') + "1", false, false},
    {"non-ASCII", "\xC3\xA9paule\xF0\x9F\xA6\xB4", false, false},
    {"a byte that is not UTF-8", "\xFF\xFE", false, false},
    {"nan", "nan", false, false},
    {"inf", "inf", false, false},
    {"-inf", "-inf", false, false},
    {"1e999", "1e999", false, false},
    {"hexadecimal", "0x1", false, false},
    {"1.0", "1.0", false, true},
    {"a leading space", " 1", false, false},
    {"a trailing space", "1 ", false, false},
    {"minus zero", "-0", true, true},
    {"plus one", "+1", true, true},
    {"int overflow by one", "2147483648", false, true},
};

TEST_F(ArgumentTest, HostileTextInAnyPositionFailsWithItsMessageAndChangesNothing) {
    const std::string goodLine[] = {"skinCluster1", "elbow", "1", "0.2"};
    const std::string messageFor[] = {E, E, C, D};
    for (const HostileText& row : kHostileTexts) {
        for (int position = 0; position < 4; ++position) {
            SCOPED_TRACE(row.why + " as argument " + std::to_string(position + 1));
            host.useLimbScene();
            host.must("select arm");
            const std::string before = host::writeSceneJson(host.scene());
            std::string line = "skinTint";
            for (int i = 0; i < 4; ++i) line += " \"" + (i == position ? row.text : goodLine[i]) + "\"";

            const Outcome outcome = host.run(line);

            const bool accepted = (position == 2 && row.isMode) || (position == 3 && row.isBaseCol);
            if (accepted) {
                EXPECT_TRUE(outcome.ok) << outcome.err;
                EXPECT_EQ(outcome.out, "skinTint command executed1!\n");
                continue;
            }
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(moduleMessage(outcome.err), "Error: " + messageFor[position] + "\n");
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(host::writeSceneJson(host.scene()), before);
        }
    }
}

}  // namespace
}  // namespace skintest
