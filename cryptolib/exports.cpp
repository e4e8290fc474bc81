#include "cryptolib/exports.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace lv::greyfern {

namespace {

void wipe(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}

// Key material of one call, wiped when the call ends.
struct CallKeys {
    std::uint8_t w[kKeySize] = {};                // internal gamma key W
    std::uint8_t s[kKeySize] = {};                // internal secret key S
    std::uint8_t p[kPublicKeySize] = {};          // internal public key P
    std::uint8_t plain[kPublicKeySize] = {};      // a user's key after unwrapping
    std::uint8_t wrapped[kPublicKeySize] = {};    // a user's key under the password or W
    std::uint8_t secret[kKeySize] = {};           // raw secret key s or data key K
    std::uint8_t publicKey[kPublicKeySize] = {};  // raw public key Q
    std::uint8_t signature[kSignatureSize] = {};
    std::uint8_t wrappedSecret[kKeySize] = {};
    ~CallKeys() { wipe(this, sizeof *this); }
};

// The internal keys of one seed kept for the life of the loaded library (enableInternalKeyCache):
// they are the same in every call, and remaking them costs a public-key derivation per call.
// Wiped when the library is unloaded.
struct KeyCache {
    std::mutex mutex;
    bool enabled = false;
    bool ready = false;
    Seed seed{};
    std::uint8_t w[kKeySize] = {};
    std::uint8_t s[kKeySize] = {};
    std::uint8_t p[kPublicKeySize] = {};
    ~KeyCache() {
        wipe(w, sizeof w);
        wipe(s, sizeof s);
        wipe(p, sizeof p);
        wipe(&seed, sizeof seed);
    }
};

KeyCache& keyCache() {
    static KeyCache cache;
    return cache;
}

bool sameSeed(const Seed& a, const Seed& b) {
    return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

// W into k.w and (S, P) into k.s, k.p: from the cache when it holds this seed's keys, else made
// (failures with the steps' codes) and, for the cached seed, kept.
int internalKeys(const Seed& seed, CallKeys& k, int wStep, int pairStep) {
    KeyCache& cache = keyCache();
    std::lock_guard lock(cache.mutex);
    const bool cached = cache.enabled && sameSeed(cache.seed, seed);
    if (cached && cache.ready) {
        std::memcpy(k.w, cache.w, kKeySize);
        std::memcpy(k.s, cache.s, kKeySize);
        std::memcpy(k.p, cache.p, kPublicKeySize);
        return 0;
    }
    if (const int rc = makeInternalKey(seed, k.w)) return stepCode(wStep, rc);
    if (const int rc = makeInternalKeyPair(seed, k.s, k.p)) return stepCode(pairStep, rc);
    if (cached) {
        std::memcpy(cache.w, k.w, kKeySize);
        std::memcpy(cache.s, k.s, kKeySize);
        std::memcpy(cache.p, k.p, kPublicKeySize);
        cache.ready = true;
    }
    return 0;
}

// The pointer checks of the exports. A pointer the caller left null ends the call with the
// call's fault code, as a fault on touching it would; a password may be null only when it is
// empty, since no byte of it is read then.
template <class... P>
bool anyNull(const P*... pointers) {
    return ((pointers == nullptr) || ...);
}
bool passwordMissing(const std::uint8_t* password, std::int32_t passwordLen) {
    return passwordLen > 0 && password == nullptr;
}

}  // namespace

void enableInternalKeyCache(const Seed& seed) noexcept {
    KeyCache& cache = keyCache();
    std::lock_guard lock(cache.mutex);
    if (cache.enabled && sameSeed(cache.seed, seed)) return;
    wipe(cache.w, sizeof cache.w);
    wipe(cache.s, sizeof cache.s);
    wipe(cache.p, sizeof cache.p);
    cache.seed = seed;
    cache.enabled = true;
    cache.ready = false;
}

int getCryptKey(const Seed& seed, std::uint8_t out[96], const std::uint8_t* password,
                std::int32_t passwordLen) noexcept {
    constexpr int kFault = -1000000;
    try {
        if (passwordLen < 0) return -1100000;
        if (anyNull(out) || passwordMissing(password, passwordLen)) return kFault;
        CallKeys k;
        if (const int rc = makeRandomKey(k.secret)) return stepCode(-1200000, rc);
        if (const int rc = passwordCrypt(k.secret, k.wrapped, kKeySize, password, passwordLen))
            return stepCode(-1300000, rc);
        if (const int rc = internalKeys(seed, k, -1400000, -1500000)) return rc;
        if (const int rc = gammaCrypt(k.w, k.wrapped, out, kKeySize)) return stepCode(-1600000, rc);
        if (const int rc = signData(k.s, out + 32, out, kKeySize)) return stepCode(-1700000, rc);
        if (const int rc = verifyData(k.p, out + 32, out, kKeySize)) return stepCode(-1800000, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int getSignKeys(const Seed& seed, std::uint8_t secretOut[96], std::uint8_t publicOut[160],
                const std::uint8_t* password, std::int32_t passwordLen) noexcept {
    constexpr int kFault = -1900000;
    try {
        if (passwordLen < 0) return -2000000;
        if (anyNull(secretOut, publicOut) || passwordMissing(password, passwordLen)) return kFault;
        CallKeys k;
        if (const int rc = newSignKeyPair(k.secret, k.publicKey)) return stepCode(-2100000, rc);
        if (const int rc =
                passwordCrypt(k.secret, k.wrappedSecret, kKeySize, password, passwordLen))
            return stepCode(-2200000, rc);
        if (const int rc =
                passwordCrypt(k.publicKey, k.wrapped, kPublicKeySize, password, passwordLen))
            return stepCode(-2300000, rc);
        if (const int rc = internalKeys(seed, k, -2400000, -2500000)) return rc;
        if (const int rc = gammaCrypt(k.w, k.wrappedSecret, secretOut, kKeySize))
            return stepCode(-2600000, rc);
        if (const int rc = gammaCrypt(k.w, k.wrapped, publicOut, kPublicKeySize))
            return stepCode(-2700000, rc);
        if (const int rc = signData(k.s, k.signature, secretOut, kKeySize))
            return stepCode(-2800000, rc);
        std::memcpy(secretOut + 32, k.signature, kSignatureSize);
        // The library's own numbering skips -2900000 here.
        if (const int rc = signData(k.s, k.signature, publicOut, kPublicKeySize))
            return stepCode(-3000000, rc);
        std::memcpy(publicOut + 96, k.signature, kSignatureSize);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int getSign(const Seed& seed, const std::uint8_t secretBlob[96], std::uint8_t signOut[128],
            const std::uint8_t* data, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept {
    constexpr int kFault = -3200000;
    try {
        if (len <= 0) return -3200000;
        if (passwordLen < 0) return -3300000;
        if (anyNull(secretBlob, signOut, data) || passwordMissing(password, passwordLen))
            return kFault;
        CallKeys k;
        if (const int rc = internalKeys(seed, k, -3400000, -3500000)) return rc;
        if (const int rc = verifyData(k.p, secretBlob + 32, secretBlob, kKeySize))
            return stepCode(-3600000, rc);
        if (const int rc = gammaCrypt(k.w, secretBlob, k.wrapped, kKeySize))
            return stepCode(-3700000, rc);
        if (const int rc = passwordCrypt(k.wrapped, k.secret, kKeySize, password, passwordLen))
            return stepCode(-3800000, rc);
        if (const int rc = signData(k.secret, k.signature, data, len))
            return stepCode(-3900000, rc);
        if (const int rc = gammaCrypt(k.w, k.signature, signOut, kSignatureSize))
            return stepCode(-4000000, rc);
        if (const int rc = signData(k.s, signOut + 64, signOut, kSignatureSize))
            return stepCode(-4100000, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int verifySign(const Seed& seed, const std::uint8_t publicBlob[160],
               const std::uint8_t signBlob[128], const std::uint8_t* data, std::int32_t len,
               const std::uint8_t* password, std::int32_t passwordLen) noexcept {
    constexpr int kFault = -6400000;
    try {
        if (len <= 0) return -6500000;
        if (passwordLen <= 0) return -6600000;
        if (anyNull(publicBlob, signBlob, data) || passwordMissing(password, passwordLen))
            return kFault;
        CallKeys k;
        if (const int rc = internalKeys(seed, k, -6600000, -6700000)) return rc;
        if (const int rc = verifyData(k.p, publicBlob + 96, publicBlob, kPublicKeySize))
            return stepCode(-6800000, rc);
        if (const int rc = gammaCrypt(k.w, publicBlob, k.wrapped, kPublicKeySize))
            return stepCode(-6900000, rc);
        if (const int rc =
                passwordCrypt(k.wrapped, k.publicKey, kPublicKeySize, password, passwordLen))
            return stepCode(-7000000, rc);
        if (const int rc = verifyData(k.p, signBlob + 64, signBlob, kSignatureSize))
            return stepCode(-7100000, rc);
        if (const int rc = gammaCrypt(k.w, signBlob, k.signature, kSignatureSize))
            return stepCode(-7200000, rc);
        if (const int rc = verifyData(k.publicKey, k.signature, data, len))
            return stepCode(-7300000, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int encrypt(const Seed& seed, const std::uint8_t keyBlob[96], const std::uint8_t* plain,
            std::uint8_t* out, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept {
    constexpr int kFault = -4300000;
    try {
        if (len <= 0) return -4400000;
        if (passwordLen < 0) return -4500000;
        if (anyNull(keyBlob, plain, out) || passwordMissing(password, passwordLen)) return kFault;
        CallKeys k;
        if (const int rc = internalKeys(seed, k, -4600000, -4700000)) return rc;
        if (const int rc = verifyData(k.p, keyBlob + 32, keyBlob, kKeySize))
            return stepCode(-4800000, rc);
        if (const int rc = gammaCrypt(k.w, keyBlob, k.wrapped, kKeySize))
            return stepCode(-4900000, rc);
        if (const int rc = passwordCrypt(k.wrapped, k.secret, kKeySize, password, passwordLen))
            return stepCode(-5000000, rc);
        if (const int rc = gammaCrypt(k.secret, plain, out, len)) return stepCode(-5100000, rc);
        const std::size_t size = static_cast<std::size_t>(len);
        if (const int rc = signData(k.s, k.signature, out, len)) return stepCode(-5200000, rc);
        std::memcpy(out + size, k.signature, kSignatureSize);
        if (const int rc = verifyData(k.p, out + size, out, len)) return stepCode(-5300000, rc);
        chainCipherBlock(out, size + kSignatureSize);
        return 0;
    } catch (...) {
        return kFault;
    }
}

int decrypt(const Seed& seed, const std::uint8_t keyBlob[96], std::uint8_t* cipher,
            std::uint8_t* plainOut, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept {
    constexpr int kFault = -5400000;
    try {
        if (len < 1) return -5500000;
        if (passwordLen < 0) return -5600000;
        if (anyNull(keyBlob, cipher, plainOut) || passwordMissing(password, passwordLen))
            return kFault;
        const std::size_t size = static_cast<std::size_t>(len);
        unchainCipherBlock(cipher, size + kSignatureSize);
        CallKeys k;
        if (const int rc = internalKeys(seed, k, -5700000, -5800000)) return rc;
        if (const int rc = verifyData(k.p, cipher + size, cipher, len))
            return stepCode(-5900000, rc);
        if (const int rc = verifyData(k.p, keyBlob + 32, keyBlob, kKeySize))
            return stepCode(-6000000, rc);
        if (const int rc = gammaCrypt(k.w, keyBlob, k.wrapped, kKeySize))
            return stepCode(-6100000, rc);
        if (const int rc = passwordCrypt(k.wrapped, k.secret, kKeySize, password, passwordLen))
            return stepCode(-6200000, rc);
        if (const int rc = gammaCrypt(k.secret, cipher, plainOut, len))
            return stepCode(-6300000, rc);
        return 0;
    } catch (...) {
        return kFault;
    }
}

}  // namespace lv::greyfern
