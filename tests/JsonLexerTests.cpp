// The JSON lexer's texts: read a word at a time where nothing needs care,
// character by character where something does, and long texts told by
// their head and where they lie, from text held whole and from a file read
// a piece at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/FileText.h"
#include "formats/json/JsonLexer.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

// A quote, a backslash, a control character or UTF-8 at each place of a
// run of plain text: the word-at-a-time scan stops exactly there.
TEST(JsonLexerTest, EveryCharacterThatNeedsCareIsFoundWhereverItIs) {
    const struct {
        const char* what;
        std::string written;  // as the JSON holds it
        std::string meant;    // or empty: refused
    } specials[] = {
        {"an escape", "\\n", "\n"},
        {"UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {"a control character", "\t", ""},
        {"the closing quote", "\"", "\""},
    };
    for (const auto& special : specials)
        for (std::size_t before = 0; before < 20; ++before) {
            SCOPED_TRACE(std::string(special.what) + " after " + std::to_string(before));
            const std::string plain(before, 'a');
            const bool closes = special.written == "\"";
            const std::string json = "\"" + plain + special.written + (closes ? "" : "bcdefghijk\"");
            host::JsonLexer lexer(json);
            std::string text;
            const bool read = lexer.readString(text);
            ASSERT_EQ(read, !special.meant.empty()) << lexer.error();
            if (!read) {
                EXPECT_NE(lexer.error().find("column " + std::to_string(before + 2)), std::string::npos) << lexer.error();
                continue;
            }
            EXPECT_EQ(text, closes ? plain : plain + special.meant + "bcdefghijk");
            EXPECT_TRUE(lexer.atEnd());
        }
}

// A text of megabytes (past the file reader's pieces) is checked whole;
// its head is its first characters as they read, and its place and length
// are its bytes as written, from text held whole and from a file alike.
TEST(JsonLexerTest, ALongTextGivesItsHeadAndWhereItLies) {
    const std::string bulk(3 << 20, 'Q');
    const struct {
        const char* what;
        std::string written;
        std::string head;  // of 8
        bool escaped;
        bool whole;
    } rows[] = {
        {"plain", "data:xyz" + bulk, "data:xyz", false, false},
        {"escapes in the head", "d\\u0061ta:\\/x" + bulk, "data:/x" + bulk.substr(0, 1), true, false},
        {"an escape far in", "data:xyz" + bulk + "\\/" + bulk, "data:xyz", true, false},
        {"short", "ab\\ncd", "ab\ncd", true, true},
        {"as long as the head", "abcdefgh", "abcdefgh", false, true},
    };
    const std::string path = scratchFolder("JsonLexerLong") + "/long.json";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string json = "[1, \"" + row.written + "\", 2]";
        std::ofstream(path, std::ios::binary) << json;
        auto file = host::FileReader::open(path);
        ASSERT_TRUE(file.ok());
        host::JsonLexer fromText(json);
        host::JsonLexer fromFile(file.value());
        for (host::JsonLexer* lexer : {&fromText, &fromFile}) {
            bool first = true;
            host::JsonNumber number;
            std::string_view digits;
            ASSERT_TRUE(lexer->enterArray() && lexer->nextItem(first) && lexer->readNumber(number, digits));
            ASSERT_TRUE(lexer->nextItem(first));
            std::string head;
            host::JsonTextExtent extent;
            ASSERT_TRUE(lexer->readLongString(head, 8, extent)) << lexer->error();
            EXPECT_EQ(head, row.head);
            EXPECT_EQ(extent.offset, 5u);
            EXPECT_EQ(extent.length, row.written.size());
            EXPECT_EQ(extent.escaped, row.escaped);
            EXPECT_EQ(extent.whole, row.whole);
            ASSERT_TRUE(lexer->nextItem(first) && lexer->readNumber(number, digits));
            EXPECT_FALSE(lexer->nextItem(first));
            EXPECT_TRUE(lexer->atEnd()) << lexer->error();
        }
    }
    // A fault past the head is found all the same.
    const std::string broken = "\"data:" + bulk + "\x01" + "\"";
    host::JsonLexer lexer(broken);
    std::string head;
    host::JsonTextExtent extent;
    EXPECT_FALSE(lexer.readLongString(head, 8, extent));
    EXPECT_NE(lexer.error().find("a control character in a text"), std::string::npos) << lexer.error();
}

}  // namespace
}  // namespace skintest
