// Sparse weights built from entries in any order: rows sorted by influence,
// short and long rows alike, and a pair given twice refused.
#include <gtest/gtest.h>

#include "scene/SkinWeights.h"

namespace skintest {
namespace {

TEST(SkinWeightsTest, EntriesInAnyOrderGiveTheSameRows) {
    for (int influences : {3, 40}) {  // insertion-sorted rows, and the long-row path
        SCOPED_TRACE(influences);
        std::vector<host::WeightEntry> entries;
        for (int i = influences; i-- > 0;) {
            entries.push_back({2, i, 0.01f * static_cast<float>(i + 1)});
            entries.push_back({0, i, -1.0f * static_cast<float>(i)});
        }
        auto built = host::SkinWeights::fromEntries(4, influences, entries);
        ASSERT_TRUE(built.ok()) << built.error().message;
        const std::vector<host::WeightEntry> rows = built->entries();
        ASSERT_EQ(rows.size(), entries.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int vertex = k < static_cast<std::size_t>(influences) ? 0 : 2;
            const int influence = static_cast<int>(k % static_cast<std::size_t>(influences));
            EXPECT_EQ(rows[k].vertex, vertex);
            EXPECT_EQ(rows[k].influence, influence);
            EXPECT_EQ(built->weight(vertex, influence), rows[k].weight);
        }
        EXPECT_EQ(built->weight(1, 0), 0.0f);
        EXPECT_EQ(built->weight(3, 0), 0.0f);

        entries.push_back({2, influences / 2, 0.5f});
        auto twice = host::SkinWeights::fromEntries(4, influences, entries);
        ASSERT_FALSE(twice.ok());
        EXPECT_EQ(twice.error().message,
                  "two weights for vertex 2 and influence " + std::to_string(influences / 2));
    }
}

}  // namespace
}  // namespace skintest
