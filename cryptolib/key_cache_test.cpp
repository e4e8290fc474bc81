// The internal keys kept for a seed are those the seed makes: blobs of calls served from the
// kept keys check with keys made afresh, and the other way round.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/exports.h"

namespace lv::greyfern {
namespace {

TEST(InternalKeyCache, KeptKeysAreTheKeysTheSeedMakes) {
    // A seed no other test uses: the cache of this process serves it from now on.
    const Seed seed{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u}};
    enableInternalKeyCache(seed);
    const std::uint8_t pw[] = {'p', 'w'};
    std::uint8_t blob[96], again[96];
    ASSERT_EQ(getCryptKey(seed, blob, pw, 2), 0);   // makes and keeps the keys
    ASSERT_EQ(getCryptKey(seed, again, pw, 2), 0);  // served from them

    std::uint8_t w[32], s[32], p[96];
    ASSERT_EQ(makeInternalKey(seed, w), 0);
    ASSERT_EQ(makeInternalKeyPair(seed, s, p), 0);
    EXPECT_EQ(verifyData(p, blob + 32, blob, 32), 0);
    EXPECT_EQ(verifyData(p, again + 32, again, 32), 0);

    const std::uint8_t data[5] = {1, 2, 3, 4, 5};
    std::uint8_t cipher[69], plain[5];
    ASSERT_EQ(encrypt(seed, again, data, cipher, 5, pw, 2), 0);
    ASSERT_EQ(decrypt(seed, again, cipher, plain, 5, pw, 2), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(plain, plain + 5),
              std::vector<std::uint8_t>(data, data + 5));
}

}  // namespace
}  // namespace lv::greyfern
