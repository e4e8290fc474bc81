#include "platform/base/byte_image_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lv {
namespace {

TEST(ByteImageSet, KeepsEveryImageThroughGrowthAndClear) {
    ByteImageSet set;
    EXPECT_FALSE(set.contains("a"));
    // Images that differ in one byte anywhere, the empty one, and NUL bytes are all apart.
    const std::string images[] = {
        "",   std::string(1, '\0'),  std::string(2, '\0'),       "ab", "ac",
        "ba", std::string(300, 'x'), std::string(299, 'x') + "y"};
    for (const std::string& i : images) EXPECT_TRUE(set.insert(i));
    for (const std::string& i : images) EXPECT_FALSE(set.insert(i));
    EXPECT_EQ(set.size(), std::size(images));

    // Many more than the first table holds: every one found, none twice.
    for (int i = 0; i < 20000; ++i) EXPECT_TRUE(set.insert("key " + std::to_string(i)));
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(set.contains("key " + std::to_string(i))) << i;
    EXPECT_FALSE(set.contains("key 20000"));
    for (const std::string& i : images) EXPECT_TRUE(set.contains(i));

    set.clear(10);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains("key 1"));
    EXPECT_TRUE(set.insert("key 1"));
    EXPECT_TRUE(set.contains("key 1"));
}

// Hashes prepared ahead, with inserts (and the table's growth) between a prepare and its use,
// give what the plain calls give.
TEST(ByteImageSet, PreparedHashesAgreeWithPlainCalls) {
    ByteImageSet set;
    std::vector<std::string> images;
    for (int i = 0; i < 5000; ++i) images.push_back("key " + std::to_string(i % 4000));
    std::vector<std::uint64_t> hashes;
    for (const std::string& i : images) hashes.push_back(set.prepare(i));
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(set.insert(images[i], hashes[i]), i < 4000) << i;
    }
    EXPECT_EQ(set.size(), 4000u);
    EXPECT_TRUE(set.contains("key 3999", set.prepare("key 3999")));
    EXPECT_FALSE(set.contains("key 4000", set.prepare("key 4000")));
    EXPECT_FALSE(ByteImageSet().contains("a", ByteImageSet().prepare("a")));
}

}  // namespace
}  // namespace lv
