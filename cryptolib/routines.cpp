#include "cryptolib/routines.h"

#include <cstring>
#include <type_traits>

#include "cryptolib/gost/gostcrypt.h"

namespace lv::greyfern {

namespace {

const std::uint8_t kZeroStartVector[32] = {};
const std::uint8_t kZeroSync[8] = {};

void wipeBytes(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}

// A library context or generator state in this frame, zero at the start. When a step fails and
// the context still holds something, it is released (and its keys wiped) on the way out; a
// generator state is wiped, as it holds the seed.
template <class Ctx>
class Local {
  public:
    using Clear = int (*)(Ctx*);
    explicit Local(Clear clear = nullptr) : clear_(clear) {}
    ~Local() {
        if (clear_ != nullptr && !isZero()) clear_(&ctx_);
        wipeBytes(&ctx_, sizeof ctx_);
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    Ctx* get() { return &ctx_; }

  private:
    bool isZero() const {
        const auto* p = reinterpret_cast<const unsigned char*>(&ctx_);
        for (std::size_t i = 0; i < sizeof ctx_; ++i)
            if (p[i] != 0) return false;
        return true;
    }
    static_assert(std::is_trivially_copyable_v<Ctx>);
    Ctx ctx_{};
    Clear clear_;
};

// Key bytes in this frame, wiped when the routine ends.
template <std::size_t N>
struct KeyBytes {
    std::uint8_t b[N] = {};
    ~KeyBytes() { wipeBytes(b, N); }
};

int setTestCurve(CrypC_LR34_10_2001_ctx* ctx, CrypC_Random_state* random) {
    return CrypC_LR34_10_2001_set_parms(ctx, random, CrypC_TestCurveP, 32, CrypC_TestCurveQ, 32,
                                        CrypC_TestCurveA, CrypC_TestCurveB, CrypC_TestCurveBase);
}

int seedWithBuildSeed(CrypC_Random_state* state, const Seed& seed) {
    const std::uint32_t words[8] = {
        seed.words[0], seed.words[1], seed.words[2], seed.words[3], seed.words[4], 0, 0, 0};
    return CrypC_ForceRandom_(state, words, 1);
}

}  // namespace

int getHash(std::uint8_t out[32], const std::uint8_t* data, std::int32_t len) noexcept {
    constexpr int kFault = -17;
    try {
        // A null pointer ends the call as a fault on touching it would.
        if (out == nullptr) return kFault;
        std::memset(out, 0, kDigestSize);
        if (len <= 0) return -18;
        if (data == nullptr) return kFault;
        Local<CrypC_R34_11_1994_ctx> ctx(CrypC_R34_11_1994_clear);
        if (const int rc = CrypC_R34_11_1994_clear(ctx.get())) return stepCode(-18, rc);
        if (const int rc =
                CrypC_R34_11_1994_init(ctx.get(), CrypC_TestParamSBox, kZeroStartVector, out))
            return stepCode(-34, rc);
        if (const int rc = CrypC_R34_11_1994_update(ctx.get(), data, static_cast<std::size_t>(len)))
            return stepCode(-50, rc);
        if (const int rc = CrypC_R34_11_1994_final(ctx.get(), out)) return stepCode(-66, rc);
        if (const int rc = CrypC_R34_11_1994_clear(ctx.get())) return stepCode(-82, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int newSignKeyPair(std::uint8_t secretOut[32], std::uint8_t publicOut[96]) noexcept {
    constexpr int kFault = -1058;
    try {
        if (secretOut == nullptr || publicOut == nullptr) return kFault;
        Local<CrypC_Random_state> unseeded;
        Local<CrypC_LR34_10_2001_ctx> ctx(CrypC_LR34_10_2001_clear);
        if (const int rc = setTestCurve(ctx.get(), unseeded.get())) return stepCode(-1058, rc);
        if (const int rc = CrypC_LR34_10_2001_gen_secret_key(ctx.get())) return stepCode(-1074, rc);
        if (const int rc = CrypC_LR34_10_2001_gen_public_key(ctx.get())) return stepCode(-1090, rc);
        int size = kKeySize;
        if (const int rc = CrypC_LR34_10_2001_get_secret_key(ctx.get(), secretOut, &size))
            return stepCode(-1106, rc);
        size = kPublicKeySize;
        if (const int rc = CrypC_LR34_10_2001_get_public_key(ctx.get(), publicOut, &size))
            return stepCode(-1122, rc);
        if (const int rc = CrypC_LR34_10_2001_clear_secret_key(ctx.get()))
            return stepCode(-1138, rc);
        if (const int rc = CrypC_LR34_10_2001_clear_public_key(ctx.get()))
            return stepCode(-1154, rc);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-1170, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int makeInternalKey(const Seed& seed, std::uint8_t out[32]) noexcept {
    try {
        std::memset(out, 0, kKeySize);
        Local<CrypC_Random_state> random;
        // Seeding and drawing are one step: a failure of either gives -700.
        if (const int rc = seedWithBuildSeed(random.get(), seed)) return stepCode(-700, rc);
        if (const int rc = CrypC_Gen_SecretKey_(random.get(), out, 1)) return stepCode(-700, rc);
        return 0;
    } catch (...) {
        return -700;
    }
}

int makeInternalKeyPair(const Seed& seed, std::uint8_t secretOut[32],
                        std::uint8_t publicOut[96]) noexcept {
    try {
        std::memset(secretOut, 0, kKeySize);
        std::memset(publicOut, 0, kPublicKeySize);
        Local<CrypC_Random_state> random;
        // A failed seeding counts as a failure of the step that hands the generator over.
        if (const int rc = seedWithBuildSeed(random.get(), seed)) return stepCode(-733, rc);
        Local<CrypC_LR34_10_2001_ctx> ctx(CrypC_LR34_10_2001_clear);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-717, rc);
        if (const int rc = setTestCurve(ctx.get(), random.get())) return stepCode(-733, rc);
        if (const int rc = CrypC_LR34_10_2001_gen_secret_key(ctx.get())) return stepCode(-749, rc);
        if (const int rc = CrypC_LR34_10_2001_gen_public_key(ctx.get())) return stepCode(-765, rc);
        int size = kKeySize;
        if (const int rc = CrypC_LR34_10_2001_get_secret_key(ctx.get(), secretOut, &size))
            return stepCode(-781, rc);
        std::uint8_t publicKey[kPublicKeySize];
        size = kPublicKeySize;
        if (const int rc = CrypC_LR34_10_2001_get_public_key(ctx.get(), publicKey, &size))
            return stepCode(-797, rc);
        if (const int rc = CrypC_LR34_10_2001_clear_secret_key(ctx.get()))
            return stepCode(-813, rc);
        std::memcpy(publicOut, publicKey, kPublicKeySize);
        if (const int rc = CrypC_LR34_10_2001_clear_public_key(ctx.get()))
            return stepCode(-829, rc);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-845, rc);
        return 0;
    } catch (...) {
        return -717;
    }
}

int deriveKeyFromPassword(std::uint8_t out[32], const std::uint8_t* password,
                          std::int32_t passwordLen) noexcept {
    try {
        std::memset(out, 0, kKeySize);
        if (passwordLen < 0) return -150;
        KeyBytes<kDigestSize> digest;
        if (const int rc = getHash(digest.b, password, passwordLen)) return stepCode(-150, rc);
        std::uint32_t words[8];
        for (int w = 0; w < 8; ++w) {
            const std::uint8_t* p = digest.b + 4 * w;
            words[w] = static_cast<std::uint32_t>(p[0]) << 24 |
                       static_cast<std::uint32_t>(p[1]) << 16 |
                       static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        }
        Local<CrypC_Random_state> random;
        const int seeded = CrypC_ForceRandom_(random.get(), words, 1);
        wipeBytes(words, sizeof words);
        if (seeded != 0) return stepCode(-248, seeded);
        if (const int rc = CrypC_Gen_SecretKey_(random.get(), out, 1)) return stepCode(-248, rc);
        return 0;
    } catch (...) {
        return -149;
    }
}

int makeRandomKey(std::uint8_t out[32]) noexcept {
    try {
        std::memset(out, 0, kKeySize);
        Local<CrypC_Random_state> unseeded;
        if (const int rc = CrypC_Gen_SecretKey_(unseeded.get(), out, 1)) return stepCode(-1366, rc);
        return 0;
    } catch (...) {
        return -1366;
    }
}

int signData(const std::uint8_t secret[32], std::uint8_t signOut[64], const std::uint8_t* data,
             std::int32_t len) noexcept {
    try {
        std::memset(signOut, 0, kSignatureSize);
        if (len <= 0) return -863;
        Local<CrypC_LR34_10_2001_ctx> ctx(CrypC_LR34_10_2001_clear);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-863, rc);
        std::uint8_t digest[kDigestSize];
        if (const int rc = getHash(digest, data, len)) return stepCode(-879, rc);
        Local<CrypC_Random_state> unseeded;
        if (const int rc = setTestCurve(ctx.get(), unseeded.get())) return stepCode(-977, rc);
        if (const int rc = CrypC_LR34_10_2001_set_secret_key(ctx.get(), secret))
            return stepCode(-993, rc);
        if (const int rc = CrypC_LR34_10_2001_sign(ctx.get(), digest, signOut))
            return stepCode(-1009, rc);
        if (const int rc = CrypC_LR34_10_2001_clear_secret_key(ctx.get()))
            return stepCode(-1025, rc);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-1041, rc);
        return 0;
    } catch (...) {
        return -862;
    }
}

int verifyData(const std::uint8_t publicKey[96], const std::uint8_t sign[64],
               const std::uint8_t* data, std::int32_t len) noexcept {
    try {
        std::uint8_t digest[kDigestSize];
        if (const int rc = getHash(digest, data, len)) return stepCode(-1187, rc);
        Local<CrypC_LR34_10_2001_ctx> ctx(CrypC_LR34_10_2001_clear);
        Local<CrypC_Random_state> unseeded;
        if (const int rc = setTestCurve(ctx.get(), unseeded.get())) return stepCode(-1285, rc);
        std::uint8_t key[kPublicKeySize + 4] = {};
        std::memcpy(key, publicKey, kPublicKeySize);
        if (const int rc = CrypC_LR34_10_2001_set_public_key(ctx.get(), key))
            return stepCode(-1301, rc);
        if (const int rc = CrypC_LR34_10_2001_verify(ctx.get(), digest, sign))
            return stepCode(-1317, rc);
        if (const int rc = CrypC_LR34_10_2001_clear_public_key(ctx.get()))
            return stepCode(-1333, rc);
        if (const int rc = CrypC_LR34_10_2001_clear(ctx.get())) return stepCode(-1349, rc);
        return 0;
    } catch (...) {
        return -1187;
    }
}

int gammaCrypt(const std::uint8_t key[32], const std::uint8_t* in, std::uint8_t* out,
               std::int32_t len) noexcept {
    try {
        if (len <= 0) return -100;
        Local<CrypC_G28147_1989_gamma_ctx> ctx(CrypC_G28147_1989_gamma_clear);
        if (const int rc =
                CrypC_G28147_1989_gamma_init(ctx.get(), CrypC_TestParamSBox, kZeroSync, key, 0))
            return stepCode(-100, rc);
        if (const int rc =
                CrypC_G28147_1989_gamma_crypt(ctx.get(), in, out, static_cast<std::size_t>(len)))
            return stepCode(-116, rc);
        if (const int rc = CrypC_G28147_1989_gamma_clear(ctx.get())) return stepCode(-132, rc);
        return 0;
    } catch (...) {
        return -99;
    }
}

int passwordCrypt(const std::uint8_t* in, std::uint8_t* out, std::int32_t len,
                  const std::uint8_t* password, std::int32_t passwordLen) noexcept {
    try {
        if (len < 0) return -266;
        if (passwordLen < 0) return -267;
        if (passwordLen == 0) {
            if (len > 0) std::memmove(out, in, static_cast<std::size_t>(len));
            return 0;
        }
        KeyBytes<kKeySize> key;
        if (const int rc = deriveKeyFromPassword(key.b, password, passwordLen))
            return stepCode(-267, rc);
        if (const int rc = gammaCrypt(key.b, in, out, len)) return stepCode(-531, rc);
        return 0;
    } catch (...) {
        return -265;
    }
}

void chainCipherBlock(std::uint8_t* block, std::size_t size) noexcept {
    if (size < 2) return;
    for (std::size_t k = size - 1; k-- > 0;) block[k] ^= block[k + 1];
}

void unchainCipherBlock(std::uint8_t* block, std::size_t size) noexcept {
    for (std::size_t k = 0; k + 1 < size; ++k) block[k] ^= block[k + 1];
}

}  // namespace lv::greyfern
