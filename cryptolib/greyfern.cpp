// The C exports of the Greyfern shared library, under the build's seed of the internal keys.

#include "cryptolib/greyfern.h"

#include "cryptolib/exports.h"

#ifndef LV_GREYFERN_SEED_WORDS
#error "LV_GREYFERN_SEED_WORDS comes from the CMake cache variable LV_GREYFERN_SEED"
#endif

namespace {

constexpr lv::greyfern::Seed kBuildSeed{{LV_GREYFERN_SEED_WORDS}};

// The build's internal keys are made at the first call that needs them and kept while the
// library is loaded. The test variant makes them in every call, so that the fault tests reach
// every library call of every step.
#ifndef LV_GREYFERN_NO_KEY_CACHE
[[maybe_unused]] const bool kCacheEnabled =
    (lv::greyfern::enableInternalKeyCache(kBuildSeed), true);
#endif

}  // namespace

extern "C" {

int32_t GetHash(uint8_t* out, const uint8_t* data, int32_t len) {
    return lv::greyfern::getHash(out, data, len);
}

int32_t GetCryptKey(uint8_t* out, const uint8_t* password, int32_t passwordLen) {
    return lv::greyfern::getCryptKey(kBuildSeed, out, password, passwordLen);
}

int32_t GreyfernRawSignKeys(uint8_t* secretOut, uint8_t* publicOut) {
    return lv::greyfern::newSignKeyPair(secretOut, publicOut);
}

int32_t GetSignKeys(uint8_t* secretOut, uint8_t* publicOut, const uint8_t* password,
                    int32_t passwordLen) {
    return lv::greyfern::getSignKeys(kBuildSeed, secretOut, publicOut, password, passwordLen);
}

int32_t GetSign(const uint8_t* secretBlob, uint8_t* signOut, const uint8_t* data, int32_t len,
                const uint8_t* password, int32_t passwordLen) {
    return lv::greyfern::getSign(kBuildSeed, secretBlob, signOut, data, len, password, passwordLen);
}

int32_t VerifySign(const uint8_t* publicBlob, const uint8_t* signBlob, const uint8_t* data,
                   int32_t len, const uint8_t* password, int32_t passwordLen) {
    return lv::greyfern::verifySign(kBuildSeed, publicBlob, signBlob, data, len, password,
                                    passwordLen);
}

int32_t Encrypt(const uint8_t* keyBlob, const uint8_t* plain, uint8_t* out, int32_t len,
                const uint8_t* password, int32_t passwordLen) {
    return lv::greyfern::encrypt(kBuildSeed, keyBlob, plain, out, len, password, passwordLen);
}

int32_t Decrypt(const uint8_t* keyBlob, uint8_t* cipher, uint8_t* plainOut, int32_t len,
                const uint8_t* password, int32_t passwordLen) {
    return lv::greyfern::decrypt(kBuildSeed, keyBlob, cipher, plainOut, len, password, passwordLen);
}

}  // extern "C"
