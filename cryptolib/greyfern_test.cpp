// The Greyfern exports as the program calls them: loaded by path, looked up by name.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cryptolib/exports.h"
#include "cryptolib/gost/gostcrypt.h"
#include "cryptolib/greyfern_test_util.h"
#include "cryptolib/routines.h"

namespace lv::greyfern::test {
namespace {

// A failed internal-signature check: verify (-1317) refused the signature.
constexpr int kRefused = -1317 - CRYPC_E_BAD_SIGNATURE;

const Seed kBuildSeed{{LV_GREYFERN_SEED_WORDS}};
const Seed kOtherSeed{{1, 2, 3, 4, 5}};

const Bytes kPassword = bytes("{6A2E0C97-3B5D-4F18-9E7C-2D40B8A1F653}");

struct Keys {
    Bytes cryptKey = Bytes(96);
    Bytes signSecret = Bytes(96);
    Bytes signPublic = Bytes(160);
};

class GreyfernExports : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const Exports& g = greyfern();
        ASSERT_TRUE(g.getHash && g.getCryptKey && g.rawSignKeys && g.getSignKeys && g.getSign &&
                    g.verifySign && g.encrypt && g.decrypt);
        keys_ = new Keys;
        ASSERT_EQ(g.getCryptKey(keys_->cryptKey.data(), kPassword.data(), size32(kPassword)), 0);
        ASSERT_EQ(g.getSignKeys(keys_->signSecret.data(), keys_->signPublic.data(),
                                kPassword.data(), size32(kPassword)),
                  0);
    }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }

    const Exports& g = greyfern();
    const Keys& keys() const { return *keys_; }

    Bytes encrypt(const Bytes& plain, const Bytes& cryptKey, int* rc = nullptr) const {
        Bytes out(plain.size() + 64);
        const int result = g.encrypt(cryptKey.data(), plain.data(), out.data(), size32(plain),
                                     kPassword.data(), size32(kPassword));
        if (rc != nullptr) *rc = result;
        return out;
    }
    int decrypt(Bytes cipher, const Bytes& cryptKey, Bytes* plain = nullptr,
                const Bytes& password = kPassword) const {
        Bytes out(cipher.size() - 64);
        const int rc = g.decrypt(cryptKey.data(), cipher.data(), out.data(), size32(out),
                                 password.data(), size32(password));
        if (plain != nullptr) *plain = out;
        return rc;
    }
    Bytes sign(const Bytes& data, const Bytes& secret, const Bytes& password = kPassword,
               int* rc = nullptr) const {
        Bytes out(128);
        const int result = g.getSign(secret.data(), out.data(), data.data(), size32(data),
                                     password.data(), size32(password));
        if (rc != nullptr) *rc = result;
        return out;
    }
    int verify(const Bytes& data, const Bytes& signature, const Bytes& publicKey,
               const Bytes& password = kPassword) const {
        return g.verifySign(publicKey.data(), signature.data(), data.data(), size32(data),
                            password.data(), size32(password));
    }

  private:
    static Keys* keys_;
};

Keys* GreyfernExports::keys_ = nullptr;

TEST_F(GreyfernExports, GetHashDigestsAndRefusesEmptyData) {
    const Bytes text = bytes("This is message, length=32 bytes");
    Bytes out(32, 0xAA);
    EXPECT_EQ(g.getHash(out.data(), text.data(), size32(text)), 0);
    EXPECT_EQ(toHex(out), "B1C466D37519B82E8319819FF32595E047A28CB6F83EFF1C6916A815A637FFFA");
    out.assign(32, 0xAA);
    EXPECT_EQ(g.getHash(out.data(), text.data(), 0), -18);
    EXPECT_EQ(out, Bytes(32, 0));
}

TEST_F(GreyfernExports, EncryptThenDecryptGivesThePlainBytes) {
    for (std::size_t len : {1u, 7u, 8u, 9u, 64u, 1u << 20}) {
        SCOPED_TRACE(len);
        Bytes plain(len);
        for (std::size_t i = 0; i < len; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + 7);
        int rc = 1;
        const Bytes cipher = encrypt(plain, keys().cryptKey, &rc);
        ASSERT_EQ(rc, 0);
        // Under a fresh session key a short ciphertext equals its plain bytes by chance (one byte
        // in 256 runs): only a whole block says the bytes were enciphered.
        if (len >= 8) {
            EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + static_cast<long>(len)), plain);
        }
        Bytes back;
        EXPECT_EQ(decrypt(cipher, keys().cryptKey, &back), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST_F(GreyfernExports, CipherBlockIsDataThenSealChained) {
    const Bytes plain = bytes("payment order");
    int rc = 1;
    const Bytes cipher = encrypt(plain, keys().cryptKey, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(cipher.size(), plain.size() + 64);
    Bytes unchained = cipher;
    unchainCipherBlock(unchained.data(), unchained.size());
    EXPECT_EQ(cipher.back(), unchained.back());
    // The tail is the build's internal signature of the enciphered data.
    std::uint8_t s[32], p[96];
    ASSERT_EQ(makeInternalKeyPair(kBuildSeed, s, p), 0);
    const std::int32_t len = size32(plain);
    EXPECT_EQ(verifyData(p, unchained.data() + len, unchained.data(), len), 0);
}

TEST_F(GreyfernExports, SignAndVerify) {
    const Bytes data = bytes("Платёжное поручение № 1");
    int rc = 1;
    const Bytes first = sign(data, keys().signSecret, kPassword, &rc);
    ASSERT_EQ(rc, 0);
    const Bytes second = sign(data, keys().signSecret, kPassword, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(verify(data, first, keys().signPublic), 0);
    EXPECT_EQ(verify(data, second, keys().signPublic), 0);
    Bytes changed = data;
    changed[3] ^= 1;
    EXPECT_EQ(verify(changed, first, keys().signPublic), -7300000 + kRefused);
}

// One changed byte at the start of a blob's first portion or at the end of its seal.
TEST_F(GreyfernExports, DamagedBlobsAreRefusedAtTheirSeal) {
    const Bytes data = bytes("data");
    const Bytes signature = sign(data, keys().signSecret);
    const Bytes cipher = encrypt(bytes("secret text"), keys().cryptKey);
    auto damaged = [](Bytes blob, std::size_t at) {
        blob[at] ^= 0x01;
        return blob;
    };
    struct Case {
        const char* what;
        std::function<int(std::size_t)> run;
        std::size_t size;
        int expected;
    };
    const std::vector<Case> cases = {
        {"SignSecretBlob in GetSign",
         [&](std::size_t at) {
             int rc = 0;
             sign(data, damaged(keys().signSecret, at), kPassword, &rc);
             return rc;
         },
         96, -3600000 + kRefused},
        {"SignPublicBlob in VerifySign",
         [&](std::size_t at) { return verify(data, signature, damaged(keys().signPublic, at)); },
         160, -6800000 + kRefused},
        {"SignatureBlob in VerifySign",
         [&](std::size_t at) { return verify(data, damaged(signature, at), keys().signPublic); },
         128, -7100000 + kRefused},
        {"CryptKeyBlob in Encrypt",
         [&](std::size_t at) {
             int rc = 0;
             encrypt(data, damaged(keys().cryptKey, at), &rc);
             return rc;
         },
         96, -4800000 + kRefused},
        {"CryptKeyBlob in Decrypt",
         [&](std::size_t at) { return decrypt(cipher, damaged(keys().cryptKey, at)); }, 96,
         -6000000 + kRefused},
        {"CipherBlock in Decrypt",
         [&](std::size_t at) { return decrypt(damaged(cipher, at), keys().cryptKey); },
         cipher.size(), -5900000 + kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(0), c.expected);
        EXPECT_EQ(c.run(c.size - 1), c.expected);
    }
    Bytes changed = data;
    changed[0] ^= 1;
    EXPECT_EQ(verify(changed, signature, keys().signPublic), -7300000 + kRefused);
}

TEST_F(GreyfernExports, DecryptChangesTheCipherInPlaceEvenWhenItFails) {
    Bytes cipher = encrypt(bytes("secret text"), keys().cryptKey);
    const Bytes original = cipher;
    Bytes badKey = keys().cryptKey;
    badKey[10] ^= 1;
    Bytes plain(cipher.size() - 64);
    EXPECT_EQ(g.decrypt(badKey.data(), cipher.data(), plain.data(), size32(plain), kPassword.data(),
                        size32(kPassword)),
              -6000000 + kRefused);
    Bytes unchained = original;
    unchainCipherBlock(unchained.data(), unchained.size());
    EXPECT_EQ(cipher, unchained);
}

TEST_F(GreyfernExports, WrongPasswordIsNotDetectedExceptByVerification) {
    const Bytes wrong = bytes("not the password");
    const Bytes data = bytes("data");
    // The public key unwrapped with a wrong password is no point of the curve.
    EXPECT_EQ(verify(data, sign(data, keys().signSecret), keys().signPublic, wrong),
              -7300000 - 1301 - CRYPC_E_BAD_KEY);
    // Signing with the wrongly unwrapped key "succeeds"; the signature does not verify.
    int rc = 1;
    const Bytes badSignature = sign(data, keys().signSecret, wrong, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(verify(data, badSignature, keys().signPublic), -7300000 + kRefused);
    // Decrypting gives wrong bytes and 0.
    const Bytes plain = bytes("secret text");
    Bytes back;
    EXPECT_EQ(decrypt(encrypt(plain, keys().cryptKey), keys().cryptKey, &back, wrong), 0);
    EXPECT_NE(back, plain);
}

TEST_F(GreyfernExports, EmptyPasswordLeavesKeysUnderTheInternalGammaOnly) {
    // VerifySign refuses an empty password before it looks at the blobs.
    const Bytes data = bytes("data");
    EXPECT_EQ(g.verifySign(nullptr, nullptr, data.data(), size32(data), nullptr, 0), -6600000);

    Bytes secret(96), publicBlob(160);
    ASSERT_EQ(g.getSignKeys(secret.data(), publicBlob.data(), nullptr, 0), 0);
    int rc = 1;
    const Bytes signature = sign(data, secret, Bytes{}, &rc);
    ASSERT_EQ(rc, 0);
    // Unwrapping needs the internal key W alone.
    std::uint8_t w[32], q[96], raw[64];
    ASSERT_EQ(makeInternalKey(kBuildSeed, w), 0);
    ASSERT_EQ(gammaCrypt(w, publicBlob.data(), q, 96), 0);
    ASSERT_EQ(gammaCrypt(w, signature.data(), raw, 64), 0);
    EXPECT_EQ(verifyData(q, raw, data.data(), size32(data)), 0);
}

TEST_F(GreyfernExports, ArgumentChecksReturnTheirStepCodes) {
    Bytes out(256), data = bytes("data");
    const std::uint8_t* pw = kPassword.data();
    const std::uint8_t* key = keys().cryptKey.data();
    const std::uint8_t* secret = keys().signSecret.data();
    const std::uint8_t* pub = keys().signPublic.data();
    std::uint8_t* o = out.data();
    const std::uint8_t* d = data.data();
    EXPECT_EQ(g.getCryptKey(o, pw, -1), -1100000);
    EXPECT_EQ(g.getSignKeys(o, o + 96, pw, -1), -2000000);
    EXPECT_EQ(g.getSign(secret, o, d, 0, pw, 5), -3200000);
    EXPECT_EQ(g.getSign(secret, o, d, 4, pw, -1), -3300000);
    EXPECT_EQ(g.verifySign(pub, o, d, 0, pw, 5), -6500000);
    EXPECT_EQ(g.encrypt(key, d, o, 0, pw, 5), -4400000);
    EXPECT_EQ(g.encrypt(key, d, o, 4, pw, -1), -4500000);
    EXPECT_EQ(g.decrypt(key, o, o + 128, 0, pw, 5), -5500000);
    EXPECT_EQ(g.decrypt(key, o, o + 128, 4, pw, -1), -5600000);
}

TEST_F(GreyfernExports, NullPointersGiveTheFixedFaultCode) {
    Bytes a(256), b(256), data = bytes("data");
    const std::uint8_t* pw = kPassword.data();
    const std::int32_t n = size32(kPassword);
    const std::uint8_t* key = keys().cryptKey.data();
    const std::uint8_t* secret = keys().signSecret.data();
    const std::uint8_t* pub = keys().signPublic.data();
    std::uint8_t* o = a.data();
    std::uint8_t* o2 = b.data();
    const std::uint8_t* d = data.data();
    const Bytes signature = sign(data, keys().signSecret);
    const std::uint8_t* sig = signature.data();
    struct Case {
        const char* call;
        std::function<int()> run;
        int code;
    };
    const std::vector<Case> cases = {
        {"GetHash out", [&] { return g.getHash(nullptr, d, 4); }, -17},
        {"GetHash data", [&] { return g.getHash(o, nullptr, 4); }, -17},
        {"GetCryptKey out", [&] { return g.getCryptKey(nullptr, pw, n); }, -1000000},
        {"GetCryptKey password", [&] { return g.getCryptKey(o, nullptr, n); }, -1000000},
        {"_GetSignKeys secret", [&] { return g.rawSignKeys(nullptr, o); }, -1058},
        {"_GetSignKeys public", [&] { return g.rawSignKeys(o, nullptr); }, -1058},
        {"GetSignKeys secret", [&] { return g.getSignKeys(nullptr, o, pw, n); }, -1900000},
        {"GetSignKeys public", [&] { return g.getSignKeys(o, nullptr, pw, n); }, -1900000},
        {"GetSignKeys password", [&] { return g.getSignKeys(o, o2, nullptr, n); }, -1900000},
        {"GetSign key", [&] { return g.getSign(nullptr, o, d, 4, pw, n); }, -3200000},
        {"GetSign out", [&] { return g.getSign(secret, nullptr, d, 4, pw, n); }, -3200000},
        {"GetSign data", [&] { return g.getSign(secret, o, nullptr, 4, pw, n); }, -3200000},
        {"GetSign password", [&] { return g.getSign(secret, o, d, 4, nullptr, n); }, -3200000},
        {"VerifySign key", [&] { return g.verifySign(nullptr, sig, d, 4, pw, n); }, -6400000},
        {"VerifySign signature", [&] { return g.verifySign(pub, nullptr, d, 4, pw, n); }, -6400000},
        {"VerifySign data", [&] { return g.verifySign(pub, sig, nullptr, 4, pw, n); }, -6400000},
        {"VerifySign password", [&] { return g.verifySign(pub, sig, d, 4, nullptr, n); }, -6400000},
        {"Encrypt key", [&] { return g.encrypt(nullptr, d, o, 4, pw, n); }, -4300000},
        {"Encrypt plain", [&] { return g.encrypt(key, nullptr, o, 4, pw, n); }, -4300000},
        {"Encrypt out", [&] { return g.encrypt(key, d, nullptr, 4, pw, n); }, -4300000},
        {"Encrypt password", [&] { return g.encrypt(key, d, o, 4, nullptr, n); }, -4300000},
        {"Decrypt key", [&] { return g.decrypt(nullptr, o, o2, 4, pw, n); }, -5400000},
        {"Decrypt cipher", [&] { return g.decrypt(key, nullptr, o2, 4, pw, n); }, -5400000},
        {"Decrypt out", [&] { return g.decrypt(key, o, nullptr, 4, pw, n); }, -5400000},
        {"Decrypt password", [&] { return g.decrypt(key, o, o2, 4, nullptr, n); }, -5400000},
        // The length checks come first, as for any argument.
        {"GetHash, no data", [&] { return g.getHash(o, nullptr, 0); }, -18},
        {"GetSign, no data", [&] { return g.getSign(secret, o, nullptr, 0, pw, n); }, -3200000},
        {"VerifySign, no password", [&] { return g.verifySign(pub, sig, d, 4, nullptr, 0); },
         -6600000},
        // An empty password needs no bytes.
        {"GetCryptKey, empty password", [&] { return g.getCryptKey(o, nullptr, 0); }, 0},
        {"GetSignKeys, empty password", [&] { return g.getSignKeys(o, o2, nullptr, 0); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.code) << c.call;
}

TEST_F(GreyfernExports, EveryCryptKeyIsNewAndWorks) {
    Bytes a(96), b(96);
    ASSERT_EQ(g.getCryptKey(a.data(), kPassword.data(), size32(kPassword)), 0);
    ASSERT_EQ(g.getCryptKey(b.data(), kPassword.data(), size32(kPassword)), 0);
    EXPECT_NE(a, b);
    const Bytes plain = bytes("text");
    for (const Bytes& key : {a, b}) {
        int rc = 1;
        const Bytes cipher = encrypt(plain, key, &rc);
        ASSERT_EQ(rc, 0);
        Bytes back;
        EXPECT_EQ(decrypt(cipher, key, &back), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST_F(GreyfernExports, BlobsOfAnotherSeedAreRefused) {
    // A blob of this build is refused under other seed words, and the other way round.
    const Bytes plain = bytes("text");
    Bytes out(plain.size() + 64);
    EXPECT_EQ(lv::greyfern::encrypt(kOtherSeed, keys().cryptKey.data(), plain.data(), out.data(),
                                    size32(plain), kPassword.data(), size32(kPassword)),
              -4800000 + kRefused);
    EXPECT_EQ(lv::greyfern::encrypt(kBuildSeed, keys().cryptKey.data(), plain.data(), out.data(),
                                    size32(plain), kPassword.data(), size32(kPassword)),
              0);
    Bytes foreign(96);
    ASSERT_EQ(getCryptKey(kOtherSeed, foreign.data(), kPassword.data(), size32(kPassword)), 0);
    int rc = 0;
    encrypt(plain, foreign, &rc);
    EXPECT_EQ(rc, -4800000 + kRefused);
}

TEST_F(GreyfernExports, RawKeyPairsAreFreshAndMatch) {
    Bytes s1(32), q1(96), s2(32), q2(96);
    ASSERT_EQ(g.rawSignKeys(s1.data(), q1.data()), 0);
    ASSERT_EQ(g.rawSignKeys(s2.data(), q2.data()), 0);
    EXPECT_NE(s1, s2);
    // The public key is the secret key's.
    std::uint8_t digest[32] = {1, 2, 3};
    CrypC_LR34_10_2001_ctx ctx{};
    ASSERT_EQ(
        CrypC_LR34_10_2001_set_parms(&ctx, nullptr, CrypC_TestCurveP, 32, CrypC_TestCurveQ, 32,
                                     CrypC_TestCurveA, CrypC_TestCurveB, CrypC_TestCurveBase),
        0);
    ASSERT_EQ(CrypC_LR34_10_2001_set_secret_key(&ctx, s1.data()), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_gen_public_key(&ctx), 0);
    Bytes derived(96);
    int size = 96;
    ASSERT_EQ(CrypC_LR34_10_2001_get_public_key(&ctx, derived.data(), &size), 0);
    EXPECT_EQ(derived, q1);
    std::uint8_t signature[64];
    EXPECT_EQ(CrypC_LR34_10_2001_sign(&ctx, digest, signature), 0);
    CrypC_LR34_10_2001_clear(&ctx);
}

// The libraries of the program folder carry no test seam: no symbol of it, exported or not.
TEST(GreyfernBuild, ProductionLibrariesHaveNoFaultSeam) {
    for (const char* path : {lv::test::greyfernLibraryPath(), lv::test::gostcryptLibraryPath()}) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string image{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(image.find("CrypCTest"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace lv::greyfern::test
