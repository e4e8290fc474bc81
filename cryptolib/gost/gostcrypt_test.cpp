#include "cryptolib/gost/gostcrypt.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using GostBytes = std::vector<uint8_t>;

GostBytes fromHex(const std::string& hex) {
    GostBytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string gostHex(const uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string digestHex(const std::string& text, std::size_t firstFragment) {
    CrypC_R34_11_1994_ctx ctx{};
    uint8_t out[32];
    const uint8_t zero[32] = {};
    EXPECT_EQ(CrypC_R34_11_1994_init(&ctx, CrypC_TestParamSBox, zero, out), 0);
    EXPECT_EQ(CrypC_R34_11_1994_update(&ctx, text.data(), firstFragment), 0);
    EXPECT_EQ(
        CrypC_R34_11_1994_update(&ctx, text.data() + firstFragment, text.size() - firstFragment),
        0);
    EXPECT_EQ(CrypC_R34_11_1994_final(&ctx, out), 0);
    EXPECT_EQ(CrypC_R34_11_1994_clear(&ctx), 0);
    return gostHex(out, 32);
}

// An independent GOST 28147-89 block encryption driven by the 128-byte S-box table: it ties
// our table to the S-box libgcrypt uses under the test set's OID.
void referenceEncrypt(const uint8_t sbox[128], const uint8_t key[32], uint8_t block[8]) {
    auto le = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    uint32_t k[8];
    for (int i = 0; i < 8; ++i) k[i] = le(key + 4 * i);
    auto f = [&](uint32_t x, uint32_t subkey) {
        x += subkey;
        uint32_t y = 0;
        for (int i = 0; i < 8; ++i)
            y |= static_cast<uint32_t>(sbox[(7 - i) * 16 + ((x >> (4 * i)) & 15)]) << (4 * i);
        return (y << 11) | (y >> 21);
    };
    uint32_t n1 = le(block), n2 = le(block + 4);
    for (int round = 0; round < 32; ++round) {
        const uint32_t subkey = round < 24 ? k[round % 8] : k[7 - round % 8];
        const uint32_t t = n2 ^ f(n1, subkey);
        n2 = n1;
        n1 = t;
    }
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<uint8_t>(n2 >> (8 * i));
        block[4 + i] = static_cast<uint8_t>(n1 >> (8 * i));
    }
}

// The counter mode of RFC 5830 section 6 on the reference block encryption.
GostBytes referenceGamma(const uint8_t key[32], const uint8_t sync[8], const GostBytes& in) {
    uint8_t n[8];
    std::memcpy(n, sync, 8);
    referenceEncrypt(CrypC_TestParamSBox, key, n);
    uint32_t n3 = 0, n4 = 0;
    std::memcpy(&n3, n, 4);
    std::memcpy(&n4, n + 4, 4);
    GostBytes out(in.size());
    for (std::size_t off = 0; off < in.size(); off += 8) {
        n3 += 0x01010101u;
        const uint64_t sum = static_cast<uint64_t>(n4) + 0x01010104u;
        n4 = static_cast<uint32_t>(sum % 0xFFFFFFFFu == 0 ? 0xFFFFFFFFu : sum % 0xFFFFFFFFu);
        uint8_t g[8];
        std::memcpy(g, &n3, 4);
        std::memcpy(g + 4, &n4, 4);
        referenceEncrypt(CrypC_TestParamSBox, key, g);
        for (std::size_t i = 0; i < 8 && off + i < in.size(); ++i)
            out[off + i] = in[off + i] ^ g[i];
    }
    return out;
}

GostBytes gamma(const GostBytes& key, const GostBytes& sync, const GostBytes& in,
                const std::vector<std::size_t>& pieces) {
    CrypC_G28147_1989_gamma_ctx ctx{};
    EXPECT_EQ(CrypC_G28147_1989_gamma_init(&ctx, CrypC_TestParamSBox, sync.data(), key.data(), 0),
              0);
    GostBytes out(in.size());
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        EXPECT_EQ(CrypC_G28147_1989_gamma_crypt(&ctx, in.data() + at, out.data() + at, piece), 0);
        at += piece;
    }
    EXPECT_EQ(at, in.size());
    EXPECT_EQ(CrypC_G28147_1989_gamma_clear(&ctx), 0);
    return out;
}

// RFC 5832 section 7.1 (GOST R 34.10-2001 example on the test curve).
const char* kRfcSecret = "7A929ADE789BB9BE10ED359DD39A72C11B60961F49397EEE1D19CE9891EC3B28";
const char* kRfcPublic =
    "7F2B49E270DB6D90D8595BEC458B50C58585BA1D4E9B788F6689DBD8E56FD80B"
    "26F1B489D6701DD185C8413A977B3CBBAF64D1C593D26627DFFB101A87FF77DA"
    "0000000000000000000000000000000000000000000000000000000000000001";
const char* kRfcDigest = "2DFBC1B372D89A1188C09C52E0EEC61FCE52032AB1022E8E67ECE6672B043EE5";
const char* kRfcSignature =
    "41AA28D2F1AB148280CD9ED56FEDA41974053554A42767B83AD043FD39DC0493"
    "01456C64BA4642A1653C235A98A60249BCD6D3F746B631DF928014F6C5BF9C40";

int setCurve(CrypC_LR34_10_2001_ctx* ctx, CrypC_Random_state* random) {
    return CrypC_LR34_10_2001_set_parms(ctx, random, CrypC_TestCurveP, 32, CrypC_TestCurveQ, 32,
                                        CrypC_TestCurveA, CrypC_TestCurveB, CrypC_TestCurveBase);
}

int verifyWith(const GostBytes& publicKey, const GostBytes& digest, const GostBytes& signature) {
    CrypC_LR34_10_2001_ctx ctx{};
    EXPECT_EQ(setCurve(&ctx, nullptr), 0);
    GostBytes key = publicKey;
    key.resize(100, 0);
    if (const int rc = CrypC_LR34_10_2001_set_public_key(&ctx, key.data())) return rc;
    const int rc = CrypC_LR34_10_2001_verify(&ctx, digest.data(), signature.data());
    CrypC_LR34_10_2001_clear(&ctx);
    return rc;
}

}  // namespace

TEST(GostDigest, TestParamSetVectorsOfRfc5831) {
    EXPECT_EQ(digestHex("This is message, length=32 bytes", 5),
              "B1C466D37519B82E8319819FF32595E047A28CB6F83EFF1C6916A815A637FFFA");
    EXPECT_EQ(digestHex("Suppose the original message has length = 50 bytes", 50),
              "471ABA57A60A770D3A76130635C1FBEA4EF14DE51F78B4AE57DD893B62F55208");
    EXPECT_EQ(digestHex("", 0), "CE85B99CC46752FFFEE35CAB9A7B0278ABB4C2D2055CFF685AF4912C49490F8D");
}

TEST(GostDigest, OnlyTheTestParameterSetAndOrderedCalls) {
    CrypC_R34_11_1994_ctx ctx{};
    uint8_t out[32];
    uint8_t start[32] = {};
    uint8_t sbox[128];
    std::memcpy(sbox, CrypC_TestParamSBox, 128);
    sbox[0] ^= 1;
    EXPECT_EQ(CrypC_R34_11_1994_init(&ctx, sbox, start, out), CRYPC_E_UNSUPPORTED);
    start[31] = 1;
    EXPECT_EQ(CrypC_R34_11_1994_init(&ctx, CrypC_TestParamSBox, start, out), CRYPC_E_UNSUPPORTED);
    EXPECT_EQ(CrypC_R34_11_1994_update(&ctx, "x", 1), CRYPC_E_STATE);
    EXPECT_EQ(CrypC_R34_11_1994_final(&ctx, out), CRYPC_E_STATE);
    EXPECT_EQ(CrypC_R34_11_1994_clear(&ctx), 0);
}

TEST(GostCipher, EcbVectorOfRfc5831WithOurSBoxTable) {
    // RFC 5831 section 7.3.1: the first key K1 enciphers the zero block to 42ABBCCE 32BC0B1B,
    // here in the byte order of the key and block words (least significant byte first).
    const GostBytes key =
        fromHex("546D203368656C326973652073736E62206167796967747473656865202C3D73");
    uint8_t block[8] = {};
    gcry_cipher_hd_t hd = nullptr;
    ASSERT_EQ(gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0), 0u);
    char oid[] = "1.2.643.2.2.30.0";
    ASSERT_EQ(gcry_cipher_ctl(hd, GCRYCTL_SET_SBOX, oid, std::strlen(oid)), 0u);
    ASSERT_EQ(gcry_cipher_setkey(hd, key.data(), 32), 0u);
    ASSERT_EQ(gcry_cipher_encrypt(hd, block, 8, nullptr, 0), 0u);
    gcry_cipher_close(hd);
    EXPECT_EQ(gostHex(block, 8), "1B0BBC32CEBCAB42");

    uint8_t reference[8] = {};
    referenceEncrypt(CrypC_TestParamSBox, key.data(), reference);
    EXPECT_EQ(gostHex(reference, 8), "1B0BBC32CEBCAB42");
}

TEST(GostGamma, PublishedCounterModeVectorInAnyPieces) {
    // GOST 28147-89 counter mode with the test S-box, key 00112233..., synchronisation vector
    // 1234567890ABCDEF (the gamma vector of the BouncyCastle GOST 28147 test suite).
    const GostBytes key =
        fromHex("0011223344556677889900112233445566778899001122334455667788990011");
    const GostBytes sync = fromHex("1234567890ABCDEF");
    const GostBytes plain = fromHex("BC350E71AA11345709ACDE");
    for (const auto& pieces :
         std::vector<std::vector<std::size_t>>{{11}, {3, 8}, {1, 9, 1}, {8, 3}}) {
        const GostBytes out = gamma(key, sync, plain, pieces);
        EXPECT_EQ(gostHex(out.data(), out.size()), "8824C124C4FD14301FB1E8");
        EXPECT_EQ(gamma(key, sync, out, pieces), plain);
    }
}

TEST(GostGamma, LongRunsMatchTheReferenceAcrossBatches) {
    const GostBytes key =
        fromHex("A1B2C3D4E5F60718293A4B5C6D7E8F90112233445566778899AABBCCDDEEFF00");
    const GostBytes sync(8, 0);
    GostBytes plain(5000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    const GostBytes expected = referenceGamma(key.data(), sync.data(), plain);
    EXPECT_EQ(gamma(key, sync, plain, {5000}), expected);
    EXPECT_EQ(gamma(key, sync, plain, {5, 1024, 1, 2047, 1923}), expected);

    // In place.
    GostBytes buffer = plain;
    CrypC_G28147_1989_gamma_ctx ctx{};
    ASSERT_EQ(CrypC_G28147_1989_gamma_init(&ctx, CrypC_TestParamSBox, sync.data(), key.data(), 0),
              0);
    ASSERT_EQ(CrypC_G28147_1989_gamma_crypt(&ctx, buffer.data(), buffer.data(), buffer.size()), 0);
    EXPECT_EQ(CrypC_G28147_1989_gamma_clear(&ctx), 0);
    EXPECT_EQ(buffer, expected);
}

TEST(GostGamma, RefusesOtherSBoxesAndModes) {
    const uint8_t key[32] = {}, sync[8] = {};
    uint8_t sbox[128];
    std::memcpy(sbox, CrypC_TestParamSBox, 128);
    sbox[127] ^= 1;
    CrypC_G28147_1989_gamma_ctx ctx{};
    EXPECT_EQ(CrypC_G28147_1989_gamma_init(&ctx, sbox, sync, key, 0), CRYPC_E_UNSUPPORTED);
    EXPECT_EQ(CrypC_G28147_1989_gamma_init(&ctx, CrypC_TestParamSBox, sync, key, 1),
              CRYPC_E_UNSUPPORTED);
    uint8_t byte = 0;
    EXPECT_EQ(CrypC_G28147_1989_gamma_crypt(&ctx, &byte, &byte, 1), CRYPC_E_STATE);
}

TEST(GostSignature, CurveConstantsAreLibgcryptsTestCurve) {
    gcry_sexp_t params = gcry_pk_get_param(GCRY_PK_ECC, "GOST2001-test");
    ASSERT_NE(params, nullptr);
    auto number = [&](const char* name) {
        gcry_sexp_t token = gcry_sexp_find_token(params, name, 0);
        std::size_t size = 0;
        const char* data = gcry_sexp_nth_data(token, 1, &size);
        GostBytes value(data, data + size);
        gcry_sexp_release(token);
        while (value.size() > 32 && value.front() == 0) value.erase(value.begin());
        if (value.size() < 32 && value.size() != 65)
            value.insert(value.begin(), 32 - value.size(), 0);
        return value;
    };
    EXPECT_EQ(number("p"), GostBytes(CrypC_TestCurveP, CrypC_TestCurveP + 32));
    EXPECT_EQ(number("n"), GostBytes(CrypC_TestCurveQ, CrypC_TestCurveQ + 32));
    EXPECT_EQ(number("a"), GostBytes(CrypC_TestCurveA, CrypC_TestCurveA + 32));
    EXPECT_EQ(number("b"), GostBytes(CrypC_TestCurveB, CrypC_TestCurveB + 32));
    const GostBytes g = number("g");  // 04 x y
    ASSERT_EQ(g.size(), 65u);
    EXPECT_EQ(GostBytes(g.begin() + 1, g.end()),
              GostBytes(CrypC_TestCurveBase, CrypC_TestCurveBase + 64));
    gcry_sexp_release(params);
}

TEST(GostSignature, ExampleOfRfc5832) {
    CrypC_LR34_10_2001_ctx ctx{};
    ASSERT_EQ(setCurve(&ctx, nullptr), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_set_secret_key(&ctx, fromHex(kRfcSecret).data()), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_gen_public_key(&ctx), 0);
    uint8_t publicKey[96];
    int size = 96;
    ASSERT_EQ(CrypC_LR34_10_2001_get_public_key(&ctx, publicKey, &size), 0);
    EXPECT_EQ(size, 96);
    EXPECT_EQ(gostHex(publicKey, 96), kRfcPublic);

    // Our own signature over the example digest verifies; signing again gives another one.
    const GostBytes digest = fromHex(kRfcDigest);
    GostBytes first(64), second(64);
    ASSERT_EQ(CrypC_LR34_10_2001_sign(&ctx, digest.data(), first.data()), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_sign(&ctx, digest.data(), second.data()), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(CrypC_LR34_10_2001_clear(&ctx), 0);

    const GostBytes publicBytes = fromHex(kRfcPublic);
    EXPECT_EQ(verifyWith(publicBytes, digest, fromHex(kRfcSignature)), 0);
    EXPECT_EQ(verifyWith(publicBytes, digest, first), 0);
    EXPECT_EQ(verifyWith(publicBytes, digest, second), 0);
    GostBytes changed = digest;
    changed[31] ^= 1;
    EXPECT_EQ(verifyWith(publicBytes, changed, fromHex(kRfcSignature)), CRYPC_E_BAD_SIGNATURE);
    GostBytes badSignature = fromHex(kRfcSignature);
    badSignature[40] ^= 0x10;
    EXPECT_EQ(verifyWith(publicBytes, digest, badSignature), CRYPC_E_BAD_SIGNATURE);
}

TEST(GostSignature, WithoutTheGostFlagLibgcryptMakesEcdsa) {
    // libgcrypt signs with ECDSA on the very same curve unless the data carries (flags gost);
    // such a signature is no GOST R 34.10-2001 signature.
    const GostBytes secret = fromHex(kRfcSecret), digest = fromHex(kRfcDigest);
    gcry_sexp_t key = nullptr, plainData = nullptr, signature = nullptr;
    ASSERT_EQ(gcry_sexp_build(&key, nullptr, "(private-key(ecc(curve GOST2001-test)(d %b)))", 32,
                              secret.data()),
              0u);
    ASSERT_EQ(gcry_sexp_build(&plainData, nullptr, "(data(value %b))", 32, digest.data()), 0u);
    ASSERT_EQ(gcry_pk_sign(&signature, plainData, key), 0u);
    gcry_sexp_t ecdsa = gcry_sexp_find_token(signature, "ecdsa", 0);
    EXPECT_NE(ecdsa, nullptr);
    GostBytes rs;
    for (const char* name : {"r", "s"}) {
        gcry_sexp_t token = gcry_sexp_find_token(signature, name, 0);
        gcry_mpi_t value = gcry_sexp_nth_mpi(token, 1, GCRYMPI_FMT_USG);
        uint8_t buf[32] = {};
        std::size_t n = 0;
        gcry_mpi_print(GCRYMPI_FMT_USG, buf, 32, &n, value);
        GostBytes fragment(32 - n, 0);
        fragment.insert(fragment.end(), buf, buf + n);
        rs.insert(rs.end(), fragment.begin(), fragment.end());
        gcry_mpi_release(value);
        gcry_sexp_release(token);
    }
    EXPECT_EQ(verifyWith(fromHex(kRfcPublic), digest, rs), CRYPC_E_BAD_SIGNATURE);
    gcry_sexp_release(ecdsa);
    gcry_sexp_release(signature);
    gcry_sexp_release(plainData);
    gcry_sexp_release(key);
}

TEST(GostSignature, KeysOutsideTheGroupAreRefused) {
    CrypC_LR34_10_2001_ctx ctx{};
    uint8_t digest[32] = {}, signature[64] = {};
    EXPECT_EQ(CrypC_LR34_10_2001_sign(&ctx, digest, signature), CRYPC_E_STATE);
    EXPECT_EQ(CrypC_LR34_10_2001_gen_secret_key(&ctx), CRYPC_E_STATE);
    ASSERT_EQ(setCurve(&ctx, nullptr), 0);
    EXPECT_EQ(CrypC_LR34_10_2001_set_secret_key(&ctx, CrypC_TestCurveQ), CRYPC_E_BAD_KEY);
    const uint8_t zero[32] = {};
    EXPECT_EQ(CrypC_LR34_10_2001_set_secret_key(&ctx, zero), CRYPC_E_BAD_KEY);
    GostBytes offCurve = fromHex(kRfcPublic);
    offCurve[63] ^= 1;
    offCurve.resize(100, 0);
    EXPECT_EQ(CrypC_LR34_10_2001_set_public_key(&ctx, offCurve.data()), CRYPC_E_BAD_KEY);
    GostBytes notAffine = fromHex(kRfcPublic);
    notAffine[95] = 2;
    notAffine.resize(100, 0);
    EXPECT_EQ(CrypC_LR34_10_2001_set_public_key(&ctx, notAffine.data()), CRYPC_E_BAD_KEY);
    GostBytes wrongCurve(CrypC_TestCurveB, CrypC_TestCurveB + 32);
    wrongCurve[0] ^= 1;
    EXPECT_EQ(
        CrypC_LR34_10_2001_set_parms(&ctx, nullptr, CrypC_TestCurveP, 32, CrypC_TestCurveQ, 32,
                                     CrypC_TestCurveA, wrongCurve.data(), CrypC_TestCurveBase),
        CRYPC_E_UNSUPPORTED);
    CrypC_LR34_10_2001_clear(&ctx);
}

// The seeded generator is a stored format: keys made from one seed must never change.
TEST(GostGenerator, SeededDrawsAndKeyPairArePinned) {
    const uint32_t seed[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    CrypC_Random_state state{};
    ASSERT_EQ(CrypC_ForceRandom_(&state, seed, 1), 0);
    uint8_t two[64];
    ASSERT_EQ(CrypC_Gen_SecretKey_(&state, two, 2), 0);
    EXPECT_EQ(gostHex(two, 32), "A8DC207446D0B97F4F87983EC5F6570A9A85680ECECEA10ACFC961426CBFE993");
    EXPECT_EQ(gostHex(two + 32, 32),
              "E1740AFDCEAE51195E94C5BCB4450480DF88B03EFEBC1E876951C6379D97DB18");

    // One draw at a time gives the same stream.
    ASSERT_EQ(CrypC_ForceRandom_(&state, seed, 1), 0);
    uint8_t one[32];
    ASSERT_EQ(CrypC_Gen_SecretKey_(&state, one, 1), 0);
    EXPECT_EQ(gostHex(one, 32), gostHex(two, 32));

    // A key pair from a fresh seeding: d from the first two draws.
    ASSERT_EQ(CrypC_ForceRandom_(&state, seed, 1), 0);
    CrypC_LR34_10_2001_ctx ctx{};
    ASSERT_EQ(setCurve(&ctx, &state), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_gen_secret_key(&ctx), 0);
    ASSERT_EQ(CrypC_LR34_10_2001_gen_public_key(&ctx), 0);
    uint8_t secret[32], publicKey[96];
    int size = 32;
    ASSERT_EQ(CrypC_LR34_10_2001_get_secret_key(&ctx, secret, &size), 0);
    size = 96;
    ASSERT_EQ(CrypC_LR34_10_2001_get_public_key(&ctx, publicKey, &size), 0);
    CrypC_LR34_10_2001_clear(&ctx);
    EXPECT_EQ(gostHex(secret, 32),
              "33D62F90DFD06F2D5D84F99B27632DC95ADA8D78DE64A15ED03361F28FBC0F93");
    EXPECT_EQ(gostHex(publicKey, 96),
              "18496BB3D62D8F7A328407FFF06130821FC00E7CEE089788DD16192A22DDC675"
              "408DCC87948FB6173767EF8CDB072F1A6BA713E106289FD4282A27E6DDAF55EA"
              "0000000000000000000000000000000000000000000000000000000000000001");

    EXPECT_EQ(CrypC_ForceRandom_(&state, seed, 2), CRYPC_E_UNSUPPORTED);
}

TEST(GostGenerator, UnseededDrawsDiffer) {
    CrypC_Random_state state{};
    uint8_t a[32], b[32];
    ASSERT_EQ(CrypC_Gen_SecretKey_(&state, a, 1), 0);
    ASSERT_EQ(CrypC_Gen_SecretKey_(&state, b, 1), 0);
    EXPECT_NE(gostHex(a, 32), gostHex(b, 32));
    EXPECT_EQ(CrypC_Gen_SecretKey_(&state, a, 0), CRYPC_E_ARGUMENT);
}
