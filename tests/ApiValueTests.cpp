// The API's value types: arrays that keep short contents inline and move to
// the heap as they grow, and statuses that carry their description through
// copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "MArrayStorage.h"
#include "MColorArray.h"
#include "MFloatArray.h"
#include "MIntArray.h"
#include "MDGModifier.h"
#include "MFnMesh.h"
#include "MGlobal.h"
#include "MItDependencyNodes.h"
#include "MPxCommand.h"
#include "MSelectionList.h"
#include "MStatus.h"
#include "api/ObjectAccess.h"
#include "state/HostState.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

MFloatArray counting(unsigned int count) {
    MFloatArray values;
    for (unsigned int i = 0; i < count; ++i) values.append(static_cast<float>(i));
    return values;
}

void expectCounting(const MFloatArray& values, unsigned int count) {
    ASSERT_EQ(values.length(), count);
    for (unsigned int i = 0; i < count; ++i) EXPECT_EQ(values[i], static_cast<float>(i)) << "element " << i;
}

// Sizes within the inline room (8 floats), at its edge and beyond it.
const unsigned int kSizes[] = {0, 1, 8, 9, 100};

TEST(InlineArrayTest, CopiesAndMovesKeepTheElementsAndLeaveTheSourceUsable) {
    for (unsigned int size : kSizes) {
        SCOPED_TRACE(size);
        const MFloatArray original = counting(size);
        expectCounting(original, size);

        MFloatArray copied(original);
        copied.append(-1.0f);  // a copy owns its elements
        copied[0] = -5.0f;
        expectCounting(original, size);
        EXPECT_EQ(copied.length(), size + 1);

        MFloatArray source = counting(size);
        MFloatArray moved(std::move(source));
        expectCounting(moved, size);
        EXPECT_EQ(source.length(), 0u);
        source.append(7.0f);  // a moved-from array still works
        EXPECT_EQ(source[0], 7.0f);

        for (unsigned int other : kSizes) {
            SCOPED_TRACE(other);
            MFloatArray assigned = counting(other);
            assigned = original;
            expectCounting(assigned, size);
            MFloatArray moveAssigned = counting(other);
            moveAssigned = counting(size);
            expectCounting(moveAssigned, size);
        }

        MFloatArray self = counting(size);
        MFloatArray& alias = self;
        self = alias;
        expectCounting(self, size);
    }
}

TEST(InlineArrayTest, AppendingAnElementOfItselfWhileGrowingCopiesItFirst) {
    MColorArray colours;
    for (int i = 0; i < 4; ++i) colours.append(MColor(float(i), 0, 0));
    colours.append(colours[0]);  // the inline room is full: this append grows
    ASSERT_EQ(colours.length(), 5u);
    EXPECT_EQ(colours[4], MColor(0, 0, 0));
    EXPECT_EQ(colours[3], MColor(3, 0, 0));
}

TEST(InlineArrayTest, GrowingOneByOneOnTheHeapKeepsEveryElement) {
    // Past the inline room, then through blocks large enough to be kept
    // and grown in place by the allocator.
    const unsigned int count = 3'000'000;
    expectCounting(counting(count), count);
    MFloatArray reserved;
    reserved.reserve(5);
    reserved.append(1.0f);
    reserved.reserve(2'000'000);  // grows a heap block that holds an element
    reserved.append(2.0f);
    ASSERT_EQ(reserved.length(), 2u);
    EXPECT_EQ(reserved[0], 1.0f);
    EXPECT_EQ(reserved[1], 2.0f);
}

// The storage keeps large blocks given back for the next array that needs
// as much, within its bounds, and only while the scene stays.
constexpr std::size_t kMebibyte = std::size_t{1} << 20;
const std::size_t kMostKept = (sizeof(void*) >= 8 ? 128 : 32) * kMebibyte;

TEST(ArrayStorageTest, ALargeBlockGivenBackIsHandedOutAgainForAtLeastHalfItsSize) {
    TestHost host(false);
    MArrayStorage::releaseKept();
    const float* block;
    {
        MFloatArray first;
        first.reserve(1 << 20);  // 4 MiB
        block = first.begin();
    }
    EXPECT_EQ(MArrayStorage::keptBytes(), 4 * kMebibyte);
    {
        MFloatArray small;
        small.reserve(1 << 18);  // a quarter: a block of its own
        EXPECT_NE(small.begin(), block);
    }
    MFloatArray again;
    again.reserve((1 << 19) + 1);  // just over half: the kept block, whole
    EXPECT_EQ(again.begin(), block);
    for (unsigned int i = 0; i < (1u << 20); ++i) again.append(static_cast<float>(i));
    EXPECT_EQ(again.begin(), block) << "the whole kept block was the array's room";
    EXPECT_EQ(MArrayStorage::keptBytes(), 1u << 20) << "only the quarter-size block is kept now";
}

TEST(ArrayStorageTest, KeptBlocksStayWithinTheBoundsAndGoWithTheScene) {
    TestHost host(false);
    MArrayStorage::releaseKept();
    {
        std::vector<MColorArray> lists(7);  // given back together: more than the bound
        for (MColorArray& colours : lists)
            colours.reserve(static_cast<unsigned int>(kMostKept / sizeof(MColor) / 5));  // a fifth of it
    }
    EXPECT_GT(MArrayStorage::keptBytes(), kMostKept / 2);
    EXPECT_LE(MArrayStorage::keptBytes(), kMostKept);
    {
        MColorArray tooLarge;
        tooLarge.reserve(static_cast<unsigned int>(kMostKept / sizeof(MColor) + 1));
    }
    EXPECT_LE(MArrayStorage::keptBytes(), kMostKept) << "a block beyond the bound is not kept";
    {
        std::vector<MIntArray> lists(10);  // more blocks than are kept
        for (MIntArray& indices : lists) indices.reserve(100'000);  // 400 kB each
    }
    EXPECT_EQ(MArrayStorage::keptBytes(), 8 * 400'000u) << "the newest eight";

    host.useLimbScene();  // another scene: what was kept goes at the next large block
    {
        MIntArray indices;
        indices.reserve(1'000'000);
        EXPECT_EQ(MArrayStorage::keptBytes(), 0u);
    }
    EXPECT_EQ(MArrayStorage::keptBytes(), 4'000'000u);
    MArrayStorage::releaseKept();
    EXPECT_EQ(MArrayStorage::keptBytes(), 0u);
}

TEST(StatusTest, DescriptionsSurviveCopiesAndTheTextTheyCameFrom) {
    MStatus copy;
    {
        std::string text = "vertex 12 does not exist";
        const MStatus failed(MStatus::kInvalidParameter, text.c_str());
        text.assign("overwritten");
        copy = failed;
    }
    EXPECT_EQ(copy.statusCode(), MStatus::kInvalidParameter);
    EXPECT_EQ(copy.errorString(), MString("vertex 12 does not exist"));
    EXPECT_EQ(MStatus(MStatus::kNotFound).errorString(), MString("kNotFound"));
    EXPECT_EQ(MStatus(MStatus::kFailure, "").errorString(), MString("kFailure"));
}

TEST(StatusTest, ADescriptionMadeFromAHugeNameIsCutNotKeptWhole) {
    const std::string name(1 << 20, 'x');
    const MStatus failed(MStatus::kInvalidParameter, "no object matches name: " + name);
    const std::string kept = failed.errorString().asStdString();
    EXPECT_EQ(kept.size(), 1024u + 3u);
    EXPECT_EQ(kept.rfind("no object matches name: xxx", 0), 0u);
}

}  // namespace
}  // namespace skintest

namespace skintest {
namespace {

TEST(ModifierTest, QueuedColoursApplyOnDoItAndComeBackOnUndoIt) {
    TestHost host(false);
    host.useLimbScene();
    MSelectionList list;
    MDagPath arm;
    ASSERT_TRUE(list.add(host::ObjectAccess::dagPath(*host.scene().find("arm").value()->asDag())));
    ASSERT_TRUE(list.getDagPath(0, arm));
    MFnMesh meshFn(arm);
    MColorArray colours;
    colours.append(MColor(1, 0, 0, 1));
    colours.append(MColor(0, 1, 0, 1));
    MIntArray vertices;
    vertices.append(0);
    vertices.append(6);  // holds kPreset before
    const auto before = host.colors("arm");

    MDGModifier modifier;
    ASSERT_TRUE(meshFn.setVertexColors(colours, vertices, &modifier));
    EXPECT_EQ(host.colors("arm"), before) << "queued, not applied";
    ASSERT_TRUE(modifier.doIt());
    EXPECT_EQ(host.colors("arm"), (std::map<int, MColor>{{0, MColor(1, 0, 0, 1)}, {6, MColor(0, 1, 0, 1)}}));
    ASSERT_TRUE(modifier.undoIt());
    EXPECT_EQ(host.colors("arm"), before);
}

// The arrays learn, as values come, whether every colour is finite and how
// large an index gets, so that setVertexColors need not read them again;
// whichever way a bad value gets in, it is still refused.
TEST(ArrayFactsTest, ABadColourOrIndexIsRefusedHoweverItGotIntoTheArray) {
    TestHost host(false);
    host.useLimbScene();
    MDagPath arm = host::ObjectAccess::dagPath(*host.scene().find("arm").value()->asDag());
    MFnMesh meshFn(arm);
    const auto before = host.colors("arm");
    const MColor good(0.5f, 0.5f, 0.5f, 1);
    const MColor bad(0, std::numeric_limits<float>::infinity(), 0, 1);
    const auto goodColours = [&] {
        MColorArray colours;
        colours.append(good);
        colours.append(good);
        return colours;
    };
    const auto goodVertices = [] {
        MIntArray vertices;
        vertices.append(0);
        vertices.append(5);
        return vertices;
    };
    struct Row {
        const char* how;
        std::function<void(MColorArray&, MIntArray&)> spoil;
        const char* error;
    };
    const char* const badColour = "the colour for vertex 5 is not a finite number";
    const char* const badVertex = "vertex 8 is not on mesh 'armShape'";
    const Row rows[] = {
        {"appended", [&](MColorArray& c, MIntArray&) { c.clear(); c.append(good); c.append(bad); }, badColour},
        {"written in place", [&](MColorArray& c, MIntArray&) { c[1] = bad; }, badColour},
        {"copied", [&](MColorArray& c, MIntArray&) { MColorArray spoilt(c); spoilt[1] = bad; c = spoilt; }, badColour},
        {"moved", [&](MColorArray& c, MIntArray&) { MColorArray spoilt(c); spoilt[1] = bad; c = std::move(spoilt); }, badColour},
        {"made long", [&](MColorArray& c, MIntArray&) { c.setLength(1); c.append(bad); }, badColour},
        {"filled", [&](MColorArray& c, MIntArray&) { c = MColorArray(2, bad); }, "the colour for vertex 0 is not a finite number"},
        {"index appended", [&](MColorArray&, MIntArray& v) { v.clear(); v.append(0); v.append(8); }, badVertex},
        {"index written in place", [&](MColorArray&, MIntArray& v) { v[1] = 8; }, badVertex},
        {"index copied", [&](MColorArray&, MIntArray& v) { MIntArray spoilt(v); spoilt[1] = 8; v = spoilt; }, badVertex},
        {"negative index", [&](MColorArray&, MIntArray& v) { v[0] = -1; }, "vertex -1 is not on mesh 'armShape'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        MColorArray colours = goodColours();
        MIntArray vertices = goodVertices();
        row.spoil(colours, vertices);
        const MStatus status = meshFn.setVertexColors(colours, vertices);
        EXPECT_EQ(status, MStatus::kInvalidParameter);
        EXPECT_EQ(status.errorString().asStdString(), row.error);
        EXPECT_EQ(host.colors("arm"), before);
    }
    MColorArray colours = goodColours();
    colours[1] = bad;
    colours[1] = good;  // written back: the list is checked in full, and passes
    ASSERT_TRUE(meshFn.setVertexColors(colours, goodVertices()));
    EXPECT_EQ(host.colors("arm").at(5), good);
}

// The finite test on the bits, as an array learns it per colour and as
// setVertexColors reads a list written in place, two channels a word,
// against std::isfinite: every channel, both lanes of a word, the edges of
// the exponent and the sign.
TEST(ArrayFactsTest, TheBitTestForFiniteColoursAgreesWithIsfinite) {
    TestHost host(false);
    host.useLimbScene();
    MDagPath arm = host::ObjectAccess::dagPath(*host.scene().find("arm").value()->asDag());
    MFnMesh meshFn(arm);
    const auto floatOf = [](std::uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    const std::uint32_t patterns[] = {
        0x00000000u,  // 0
        0x80000000u,  // -0
        0x00000001u,  // the smallest subnormal
        0x00800000u,  // the smallest normal
        0x3F800000u,  // 1
        0xBF800000u,  // -1
        0x7F7FFFFFu,  // the largest finite
        0xFF7FFFFFu,  // the most negative finite
        0x7F800000u,  // infinity
        0xFF800000u,  // -infinity
        0x7F800001u,  // the smallest signalling NaN
        0x7FC00000u,  // the quiet NaN
        0xFFFFFFFFu,  // a NaN with every bit set
    };
    const MIntArray vertices(2, 5);
    for (const std::uint32_t pattern : patterns) {
        const float value = floatOf(pattern);
        const bool finite = std::isfinite(value);
        for (int channel = 0; channel < 4; ++channel) {
            SCOPED_TRACE(::testing::Message() << std::hex << "0x" << pattern << " in channel " << channel);
            MColor colour(0.25f, 0.5f, 0.75f, 1);
            (&colour.r)[channel] = value;
            MColorFacts facts;
            facts.added(colour);
            EXPECT_EQ(facts.allFinite(), finite);

            MColorArray appended;
            appended.append(MColor(0, 0, 0, 1));
            appended.append(colour);
            MColorArray written(2, MColor(0, 0, 0, 1));
            written[1] = colour;  // unknown to the array: read in full
            for (const MColorArray* colours : {&appended, &written}) {
                const MStatus status = meshFn.setVertexColors(*colours, vertices);
                EXPECT_EQ(static_cast<bool>(status), finite) << status.errorString().asChar();
            }
        }
    }
    // Both lanes of a word, each without the other.
    for (const std::uint64_t word : {0x7F800000'3F800000ull, 0x3F800000'7FC00000ull, 0xFFFFFFFF'00000000ull})
        EXPECT_TRUE(MColorFacts::showsNotFinite(MColorFacts::notFiniteCarries(word))) << std::hex << word;
    for (const std::uint64_t word : {0x7F7FFFFF'FF7FFFFFull, 0x80000000'7F7FFFFFull})
        EXPECT_FALSE(MColorFacts::showsNotFinite(MColorFacts::notFiniteCarries(word))) << std::hex << word;
}

// Every API entry that needs the host fails with a status when none runs,
// rather than reaching for one that is not there.
TEST(NoHostTest, EntriesThatNeedTheHostFailWithAStatus) {
    ASSERT_EQ(host::HostState::current(), nullptr);
    for (MFn::Type filter : {MFn::kInvalid, MFn::kMesh, MFn::kSkinClusterFilter}) {
        SCOPED_TRACE(filter);
        MStatus status;
        MItDependencyNodes nodes(filter, &status);
        EXPECT_EQ(status, MStatus::kFailure);
        EXPECT_TRUE(nodes.isDone());
        EXPECT_TRUE(nodes.item().isNull());
    }
    MSelectionList list;
    EXPECT_EQ(MGlobal::getActiveSelectionList(list), MStatus::kFailure);
    EXPECT_EQ(MGlobal::setActiveSelectionList(list), MStatus::kFailure);
    MPxCommand::setResult("dropped");  // nothing to reach, nothing to break
}

}  // namespace
}  // namespace skintest

