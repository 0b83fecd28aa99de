// Base64 as data URIs hold it: the test vectors of RFC 4648, every kind of
// text that is not base64, and decoding in place or a part at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Base64.h"

namespace skintest {
namespace {

std::string decoded(std::string_view text) {
    auto bytes = host::decodeBase64(text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

TEST(Base64Test, TheStandardsVectorsDecodeAndEncode) {
    const struct {
        const char* bytes;
        const char* text;
    } rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                {"foobar", "Zm9vYmFy"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(decoded(row.text), row.bytes);
        std::string encoded;
        host::appendBase64(encoded, row.bytes, std::string(row.bytes).size());
        EXPECT_EQ(encoded, row.text);
    }
    // Every byte value, in every place of a group, through both ways.
    std::string all;
    for (int i = 0; i < 3 * 256 + 2; ++i) all += static_cast<char>(i * 7 % 256);
    std::string text;
    host::appendBase64(text, all.data(), all.size());
    EXPECT_EQ(decoded(text), all);
}

TEST(Base64Test, TextThatIsNotBase64IsRefused) {
    const struct {
        const char* what;
        std::string text;
    } rows[] = {
        {"a length that is not a multiple of 4", "Zm9vY"},
        {"a character outside the alphabet first", "!m9vYmFy"},
        {"one outside it second, third, fourth", "Z!9v"},
        {"third", "Zm!v"},
        {"fourth", "Zm9!"},
        {"one in the last group", "Zm9vYm!y"},
        {"a NUL", std::string("Zm9v\0mFy", 8)},
        {"a byte beyond ASCII", "Zm9v\xC3\xA9" "Fy"},
        {"padding inside", "Zg==Zm9v"},
        {"padding first in its group", "Zm9v=mFy"},
        {"three padding characters", "Z==="},
        {"a space", "Zm9v YmF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(host::decodeBase64(row.text).has_value());
    }
}

TEST(Base64Test, TextDecodesInPlaceAndInWholeGroups) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 31 % 251);
    std::string text;
    host::appendBase64(text, bytes.data(), bytes.size());

    std::string inPlace = text;
    auto* at = reinterpret_cast<unsigned char*>(inPlace.data());
    const auto size = host::decodeBase64Into(inPlace, at);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(inPlace.substr(0, *size), bytes);

    // Groups 10 to 20 stand for bytes 30 to 62, whatever comes around them.
    std::vector<unsigned char> part(33);
    const auto partSize = host::decodeBase64Into(std::string_view(text).substr(40, 44), part.data());
    ASSERT_EQ(partSize, 33u);
    EXPECT_EQ(std::string(part.begin(), part.end()), bytes.substr(30, 33));
}

}  // namespace
}  // namespace skintest
