// The host's command lines: splitting, select items, the select and colors
// commands.
#include <gtest/gtest.h>

#include <sstream>

#include "MSelectionList.h"
#include "shell/CommandLine.h"
#include "shell/SelectionItem.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using Words = std::vector<std::string>;

// For a row that is not ok, words stays empty and is never compared.
struct SplitCase {
    std::string line;
    bool ok;
    Words words;
};

// Blanks only separate, so a run of them yields no word, while a quoted pair with nothing inside
// yields an empty one. Quotes may also open in the middle of a word: a"b c"d is the single word ab
// cd.
TEST(CommandLineTest, SplitsAtWhiteSpaceAndKeepsQuotedItemsWhole) {
    const SplitCase rows[] = {
        {"", true, {}},
        {"   \t ", true, {}},
        {"select arm", true, {"select", "arm"}},
        {"  select\tarm   leg ", true, {"select", "arm", "leg"}},
        {"skinTint \"my cluster\" elbow", true, {"skinTint", "my cluster", "elbow"}},
        {"a \"\" b", true, {"a", "", "b"}},
        {"a\"b c\"d", true, {"ab cd"}},
        {"skinTint \"unclosed", false, {}},
    };
    for (const SplitCase& row : rows) {
        SCOPED_TRACE(row.line);
        auto words = host::splitCommandLine(row.line);
        // An ASSERT because value() below needs a successful split; a mismatch ends the test, and
        // later rows are not tried.
        ASSERT_EQ(words.ok(), row.ok);
        if (row.ok) {
            EXPECT_EQ(words.value(), row.words);
        }
    }
}

// A failing row gives only its text and a part of the message. The defaults describe a plain name
// with no vertex part, so first and last matter only in Range rows.
struct ItemCase {
    std::string text;
    std::string error;  // empty: parses
    std::string name{};
    host::SelectionItem::Vertices vertices = host::SelectionItem::Vertices::None;
    long long first = 0, last = 0;
};

// Parsing sees only the text and no scene, so an index far beyond any mesh is still accepted here.
// The select test below shows the same index refused once the mesh is known.
TEST(CommandLineTest, ReadsSelectItems) {
    using V = host::SelectionItem::Vertices;
    // The value decides, not the number of digits: 29 digits that come to 3 are read, while
    // 9223372036854775808, one more than a long long holds, is refused. A range is split at its
    // first colon, so 1:2:3 complains about '2:3', and a lone colon about an empty index.
    const ItemCase rows[] = {
        {"arm", "", "arm"},
        {"|arm|armShape", "", "|arm|armShape"},
        {"arm.vtx[3]", "", "arm", V::Range, 3, 3},
        {"arm.vtx[1:4]", "", "arm", V::Range, 1, 4},
        {"arm.vtx[2:2]", "", "arm", V::Range, 2, 2},
        {"arm.vtx[*]", "", "arm", V::All},
        {"|arm|armShape.vtx[0]", "", "|arm|armShape", V::Range, 0, 0},
        {"arm.vtx[4:1]", "has a reversed vertex range"},
        {"arm.vtx[]", "is not a vertex index"},
        {"arm.vtx[-1]", "is not a vertex index"},
        {"arm.vtx[a]", "is not a vertex index"},
        {"arm.vtx[1:]", "is not a vertex index"},
        {"arm.vtx[99999999999999999999]", "is not a vertex index"},
        {"arm.vtx[9223372036854775807]", "", "arm", V::Range, 9223372036854775807LL, 9223372036854775807LL},
        {"arm.vtx[9223372036854775808]", "is not a vertex index"},
        {"arm.vtx[00000000000000000000000000003]", "", "arm", V::Range, 3, 3},
        {"arm.vtx[-0]", "'-0' is not a vertex index"},
        {"arm.vtx[+1]", "'+1' is not a vertex index"},
        {"arm.vtx[ 1]", "' 1' is not a vertex index"},
        {"arm.vtx[1 ]", "'1 ' is not a vertex index"},
        {"arm.vtx[0x1]", "'0x1' is not a vertex index"},
        {"arm.vtx[1.0]", "'1.0' is not a vertex index"},
        {"arm.vtx[1:2:3]", "'2:3' is not a vertex index"},
        {"arm.vtx[:]", "'' is not a vertex index"},
        {"arm.vtx[*:1]", "'*' is not a vertex index"},
        {"arm.vtx[1:*]", "'*' is not a vertex index"},
        {"arm.vtx[**]", "'**' is not a vertex index"},
        {"arm.vtx[", "has a malformed vertex part"},
        {"arm.vtx[1].vtx[2]", "has a malformed vertex part"},
        {"arm.vtx]1[", "is not a node name"},
        {".vtx[1].vtx[2]", "names no object"},
        {"arm.vtx[1", "has a malformed vertex part"},
        {"arm.vtx[1]]", "has a malformed vertex part"},
        {"arm.vtx[[1]", "has a malformed vertex part"},
        {"arm.vtx[1]x", "has a malformed vertex part"},
        {"arm[3]", "is not a node name"},
        {".vtx[1]", "names no object"},
        {"", "an empty item names no object"},
    };
    for (const ItemCase& row : rows) {
        SCOPED_TRACE(row.text);
        auto item = host::parseSelectionItem(row.text);
        // A refused item has no value to compare, so the row ends here once its message contains
        // the expected part.
        if (!row.error.empty()) {
            ASSERT_FALSE(item.ok());
            EXPECT_NE(item.error().message.find(row.error), std::string::npos) << item.error().message;
            continue;
        }
        ASSERT_TRUE(item.ok()) << item.error().message;
        EXPECT_EQ(item->name, row.name);
        EXPECT_EQ(item->vertices, row.vertices);
        if (row.vertices == V::Range) {
            EXPECT_EQ(item->first, row.first);
            EXPECT_EQ(item->last, row.last);
        }
    }
}

// Spells the active selection as one string, each item followed by a space, so order and count are
// compared too: arm and then leg gives "|arm |leg ". The (vtx) mark tells that an item has a
// component, not which vertices are in it.
std::string describeSelection() {
    std::string text;
    const MSelectionList list = activeSelection();
    for (unsigned int i = 0; i < list.length(); ++i) {
        // Declared inside the loop so that each item starts with a null component and cannot show
        // one from the item before.
        MDagPath path;
        MObject component;
        // This fails for an item that has no DAG path, such as the cluster rigCluster, which is
        // then shown as (node).
        if (!list.getDagPath(i, path, component)) {
            text += "(node) ";
            continue;
        }
        text += path.fullPathName().asStdString();
        if (!component.isNull()) text += "(vtx)";
        text += " ";
    }
    return text;
}

struct SelectCase {
    std::string line;
    std::string error;      // empty: succeeds
    std::string selection;  // afterwards, starting from "select arm"
};

// A command takes effect whole or not at all: "select leg noSuchNode" finds leg first, yet arm is
// still the only thing selected afterwards.
TEST(CommandLineTest, SelectReplacesAddsAndClearsOrChangesNothing) {
    // With 8 vertices the last valid index is 7, so 7:8 is refused for its end although its start
    // exists. The huge indices must be compared with the count before any narrowing: as a 32-bit
    // int, 9223372036854775807 would turn into -1.
    const SelectCase rows[] = {
        {"select leg", "", "|leg "},
        {"select -r leg", "", "|leg "},
        {"select -add leg", "", "|arm |leg "},
        {"select -clear", "", ""},
        {"select |shoulder|elbow", "", "|shoulder|elbow "},
        {"select hip|elbow", "", "|hip|elbow "},
        {"select rigCluster", "", "(node) "},
        {"select arm.vtx[0:2]", "", "|arm|armShape(vtx) "},
        {"select arm.vtx[0] arm.vtx[3]", "", "|arm|armShape(vtx) "},  // one item per mesh
        {"select elbow", "more than one object matches name: elbow", "|arm "},
        {"select skinCluster1", "more than one object matches name: skinCluster1", "|arm "},
        {"select leg noSuchNode", "no object matches name: noSuchNode", "|arm "},
        {"select arm.vtx[8]", "vertex 8 is out of range on 'arm' (it has 8 vertices)", "|arm "},
        {"select arm.vtx[0:4000000000]", "out of range", "|arm "},
        {"select arm.vtx[9223372036854775807]", "vertex 9223372036854775807 is out of range on 'arm'", "|arm "},
        {"select arm.vtx[0:9223372036854775807]", "vertex 9223372036854775807 is out of range on 'arm'", "|arm "},
        {"select leg arm.vtx[5:2]", "'arm.vtx[5:2]' has a reversed vertex range", "|arm "},
        {"select -add arm.vtx[7:8]", "vertex 8 is out of range on 'arm' (it has 8 vertices)", "|arm "},
        {"select arm.vtx[1:2:3]", "is not a vertex index", "|arm "},
        {"select shoulder.vtx[*]", "'shoulder' has no mesh", "|arm "},
        {"select shoulder.vtx[0]", "'shoulder' has no mesh", "|arm "},
        {"select -bogus arm", "unknown flag '-bogus'", "|arm "},
        {"select", "name at least one item", "|arm "},
        {"select -clear arm", "-clear takes no items", "|arm "},
    };
    TestHost host;
    for (const SelectCase& row : rows) {
        SCOPED_TRACE(row.line);
        // Scene and selection are set up again for each row, since the row before may have
        // replaced or cleared what -add and the failing rows start from.
        host.useLimbScene();
        host.must("select arm");
        const Outcome outcome = host.run(row.line);
        EXPECT_EQ(outcome.ok, row.error.empty());
        if (!row.error.empty()) {
            EXPECT_NE(outcome.err.find(row.error), std::string::npos) << outcome.err;
        }
        // Checked for failing rows as well, where it must still be arm.
        EXPECT_EQ(describeSelection(), row.selection);
    }
}

// A chain of joints twenty thousand deep: paths are matched and spelled out
// in time proportional to their length, not to a power of the depth.
TEST(CommandLineTest, SelectFindsPathsOnAVeryDeepChain) {
    TestHost host;
    host.host().replaceScene(std::make_unique<host::Scene>());
    host::DagNode* joint = nullptr;
    // Each joint becomes the parent of the next; the first has a null parent and so stands at the
    // root.
    for (int i = 0; i < 20000; ++i) joint = &host.scene().addJoint("n" + std::to_string(i), joint);
    const std::string fullPath = joint->fullPathName();
    ASSERT_EQ(fullPath.rfind("|n0|n1|n2|", 0), 0u);

    // The same joint named in three ways: by its last two names, by its full path of about 129,000
    // characters, and by a path that starts at n7 without a leading bar, still 19,993 names long.
    for (const std::string& item : {std::string("n19998|n19999"), fullPath, fullPath.substr(fullPath.find("|n7|") + 1)}) {
        SCOPED_TRACE(item.substr(0, 40));
        host.must("select " + item);
        MDagPath selected;
        ASSERT_TRUE(activeSelection().getDagPath(0, selected));
        EXPECT_EQ(selected.fullPathName().asStdString(), fullPath);
    }
    // Both names exist, but in the other order, so a path must match parent before child.
    EXPECT_NE(host.run("select n19999|n19998").err.find("no object matches name"), std::string::npos);
    // The parent's name, n19998, ends in 8, so comparing only the tail of the path text would
    // match wrongly; each name has to match whole.
    EXPECT_NE(host.run("select 8|n19999").err.find("no object matches name"), std::string::npos);
}

// A path past 100 characters is cut in the middle and nothing pads past
// that width, however deep the chain or long the name.
TEST(CommandLineTest, ListCutsLongPathsAndBoundsItsColumn) {
    TestHost host;
    host.host().replaceScene(std::make_unique<host::Scene>());
    host::DagNode* joint = nullptr;
    for (int i = 0; i < 20000; ++i) joint = &host.scene().addJoint("n" + std::to_string(i), joint);
    // With its leading bar this path is 1,000,001 characters long, so one name alone has to be
    // cut, not just a long chain.
    host.scene().addTransform(std::string(1'000'000, 'x'));
    host.scene().addTransform("short");
    const Outcome listed = host.run("ls");
    ASSERT_TRUE(listed.ok) << listed.err;
    std::istringstream lines(listed.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One line for each of the 20,000 joints and the two transforms. It is an ASSERT because the
    // rows are indexed up to 20001 below.
    ASSERT_EQ(rows.size(), 20002u);
    // The column of 100 and two blanks before the type. The text must not be longer than 102, or
    // the unsigned subtraction would wrap; "|short" gets 96 blanks.
    const auto padded = [](const std::string& shown) { return shown + std::string(102 - shown.size(), ' '); };
    EXPECT_EQ(rows[2], padded("|n0|n1|n2") + "joint") << "short paths stay whole, in a column 100 wide";
    const std::string deepest = joint->fullPathName();
    // 40 characters, three dots and 57 characters make exactly 100, so a cut path fills the column
    // and only the two blanks follow.
    EXPECT_EQ(rows[19999], deepest.substr(0, 40) + "..." + deepest.substr(deepest.size() - 57) + "  joint");
    // The leading bar is one of the 40 characters kept at the front, which leaves 39 of the name.
    EXPECT_EQ(rows[20000], "|" + std::string(39, 'x') + "..." + std::string(57, 'x') + "  transform");
    EXPECT_EQ(rows[20001], padded("|short") + "transform");
    // The widest row is 102 characters, "transform" and a line end, 112 in all. Uncut, the paths
    // of the chain would add up to a size growing with the square of its depth.
    EXPECT_LT(listed.out.size(), 20002u * 120);
}

TEST(CommandLineTest, SelectedVerticesMergeIntoOneSortedComponent) {
    TestHost host;
    host.useLimbScene();
    host.must("select arm.vtx[5]");
    // Vertex 5 comes in twice, once through the transform and once through the shape's full path.
    // Mode 1 colours selected vertices only, so the colours below show what the merged selection
    // holds.
    host.must("select -add arm.vtx[1:2] |arm|armShape.vtx[5]");
    host.must("skinTint skinCluster1 elbow 1 0.3");
    const auto colors = host.colors("arm");
    EXPECT_EQ(colors.size(), 4u);  // 1 and 2 ramp, 5 grey, 6 its preset
    EXPECT_EQ(colors.at(5), MColor(0.3f, 0.3f, 0.3f, 1));
}

TEST(CommandLineTest, ColorsPrintsEachColouredVertexSoItReadsBackExactly) {
    TestHost host;
    host.useLimbScene();
    // One third has no exact decimal form, and the other two values try a negative number and one
    // that needs an exponent.
    host.scene().find("armShape").value()->asMesh()->mesh().setColor(2, MColor(1.0f / 3.0f, -0.2f, 1e-8f, 1));
    const Outcome outcome = host.run("colors arm");
    ASSERT_TRUE(outcome.ok) << outcome.err;
    // Vertices come in ascending order and those without a colour are left out; 6 has the colour
    // the scene gave it.
    EXPECT_EQ(outcome.out, "2 0.33333334 -0.2 1e-08 1\n6 0.1 0.2 0.3 0.4\n");
    EXPECT_EQ(std::stof("0.33333334"), 1.0f / 3.0f);

    EXPECT_NE(host.run("colors shoulder").err.find("'shoulder' has no mesh"), std::string::npos);
    EXPECT_NE(host.run("colors").err.find("give one mesh"), std::string::npos);
}

TEST(CommandLineTest, UnknownCommandsAndUnclosedQuotesAreErrors) {
    TestHost host;
    EXPECT_EQ(host.run("frobnicate now").err, "Error: unknown command 'frobnicate' (try: help)\n");
    EXPECT_NE(host.run("select \"arm").err.find("a double quote is not closed"), std::string::npos);
    // A line of blanks splits into no words, which is success and not an unknown command.
    EXPECT_TRUE(host.run("   ").ok);
}

// What a user typed comes back in an error cut to a readable length, with
// its control characters shown, however long it was.
TEST(CommandLineTest, ErrorsQuoteLongItemsCutAndControlCharactersShown) {
    const std::string huge(3'000'000, 'q');
    // Each row puts the long text where a different message quotes it: as the command, a node
    // name, a vertex index, a flag or an argument.
    const std::string rows[] = {
        huge,
        "select " + huge,
        "select " + huge + ".vtx[0]",
        "select arm.vtx[" + huge + "]",
        "select -" + huge,
        "colors " + huge,
        "ls " + huge,
        "render a.png " + huge + " 100",
    };
    TestHost host;
    host.useLimbScene();
    for (const std::string& line : rows) {
        SCOPED_TRACE(line.substr(0, 20));
        const Outcome outcome = host.run(line);
        ASSERT_FALSE(outcome.ok);
        // The limit covers the whole message, not only the quoted part, against an input of three
        // million characters.
        EXPECT_LT(outcome.err.size(), 400u) << outcome.err.substr(0, 400);
        EXPECT_NE(outcome.err.find("[... "), std::string::npos) << outcome.err.substr(0, 400);
    }
    // The escape character is spelled out as the four characters \x1b; written raw, it would start
    // a sequence that a terminal obeys by clearing its screen.
    EXPECT_EQ(host.run("\"bad\x1b[2Jname\"").err, "Error: unknown command 'bad\\x1b[2Jname' (try: help)\n");
}

}  // namespace
}  // namespace skintest
