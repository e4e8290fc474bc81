// Greyfern's internal routines: the internal keys are a stored format (every blob is sealed
// with them), so their values for fixed seed words are pinned here.

#include "cryptolib/routines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cryptolib/greyfern_test_util.h"

namespace lv::greyfern::test {
namespace {

// The default seed words of the build setting LV_GREYFERN_SEED.
const Seed kDefaultSeed{{0x4C56A3E1u, 0x9B2F60D4u, 0x17C8E59Au, 0xE3406B7Fu, 0x5A1D92C6u}};

std::string hexOf(const std::uint8_t* data, std::size_t size) {
    return toHex(Bytes(data, data + size));
}

TEST(GreyfernRoutines, InternalKeysOfTheDefaultSeedArePinned) {
    std::uint8_t w[32], s[32], p[96];
    ASSERT_EQ(makeInternalKey(kDefaultSeed, w), 0);
    ASSERT_EQ(makeInternalKeyPair(kDefaultSeed, s, p), 0);
    EXPECT_EQ(hexOf(w, 32), "E8FCED2F5874AA5DDADF80C733216D588750CB89CF21631ABB09C69E9F31C3E2");
    EXPECT_EQ(hexOf(s, 32), "64C74362AEF4011D30F1E56730EDFB92924BCA3C78996487B41019F8B6E7CC8F");
    EXPECT_EQ(hexOf(p, 96),
              "4DD7BAB18CC9C2844E272192F2245295839834F5F56832A7BA4A0ACA151397F1"
              "2EEC6AF943F97917C5984922D99950C9BBB1F41BB39EEED42C1EC85ED4DC77BE"
              "0000000000000000000000000000000000000000000000000000000000000001");
    // Every call makes the same keys; other words make others.
    std::uint8_t again[32];
    ASSERT_EQ(makeInternalKey(kDefaultSeed, again), 0);
    EXPECT_EQ(std::memcmp(w, again, 32), 0);
    Seed other = kDefaultSeed;
    other.words[4] ^= 1;
    ASSERT_EQ(makeInternalKey(other, again), 0);
    EXPECT_NE(std::memcmp(w, again, 32), 0);
}

TEST(GreyfernRoutines, PasswordKeyIsPinnedAndStable) {
    const Bytes password = bytes("password");
    std::uint8_t key[32], again[32];
    ASSERT_EQ(deriveKeyFromPassword(key, password.data(), size32(password)), 0);
    ASSERT_EQ(deriveKeyFromPassword(again, password.data(), size32(password)), 0);
    EXPECT_EQ(hexOf(key, 32), "1E2DAE21F35F1CBC2170A2ACB18035BB24929A0ACCA1AEC13E0D692573F2ECA4");
    EXPECT_EQ(std::memcmp(key, again, 32), 0);
    EXPECT_EQ(deriveKeyFromPassword(key, password.data(), -1), -150);
    EXPECT_EQ(hexOf(key, 32), std::string(64, '0'));
}

TEST(GreyfernRoutines, PasswordWrapIsItsOwnInverseAndEmptyPasswordCopies) {
    const Bytes password = bytes("пароль");
    Bytes plain(96);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i);
    Bytes wrapped(96), back(96);
    ASSERT_EQ(passwordCrypt(plain.data(), wrapped.data(), 96, password.data(), size32(password)),
              0);
    EXPECT_NE(wrapped, plain);
    ASSERT_EQ(passwordCrypt(wrapped.data(), back.data(), 96, password.data(), size32(password)), 0);
    EXPECT_EQ(back, plain);
    ASSERT_EQ(passwordCrypt(plain.data(), wrapped.data(), 96, nullptr, 0), 0);
    EXPECT_EQ(wrapped, plain);
    EXPECT_EQ(passwordCrypt(plain.data(), wrapped.data(), -1, nullptr, 0), -266);
    EXPECT_EQ(passwordCrypt(plain.data(), wrapped.data(), 96, nullptr, -1), -267);
}

TEST(GreyfernRoutines, LengthChecksOfTheRoutines) {
    std::uint8_t key[32] = {}, sig[64] = {}, pub[96] = {}, byte = 0;
    EXPECT_EQ(gammaCrypt(key, &byte, &byte, 0), -100);
    EXPECT_EQ(signData(key, sig, &byte, 0), -863);
    EXPECT_EQ(verifyData(pub, sig, &byte, 0), -1187 - 18);
}

TEST(GreyfernRoutines, CipherBlockChain) {
    Bytes block = {0x01, 0x02, 0x03};
    chainCipherBlock(block.data(), block.size());
    EXPECT_EQ(block, (Bytes{0x00, 0x01, 0x03}));
    unchainCipherBlock(block.data(), block.size());
    EXPECT_EQ(block, (Bytes{0x01, 0x02, 0x03}));
    Bytes one = {0x7F};
    chainCipherBlock(one.data(), 1);
    EXPECT_EQ(one, Bytes{0x7F});
}

}  // namespace
}  // namespace lv::greyfern::test
