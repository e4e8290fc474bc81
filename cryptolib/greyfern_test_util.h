#pragma once
// Test helpers: the Greyfern shared library loaded the way the program loads it (by path, each
// export looked up by name), and byte helpers.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "cryptolib/greyfern.h"

// The libraries of this build, from the source the build writes into each test program
// (platform/base/testing/build_paths.h, declared again here: the crypto library's sources stand
// on nothing outside their folder).
namespace lv::test {
const char* greyfernLibraryPath();
const char* greyfernSeamLibraryPath();
const char* gostcryptLibraryPath();
}  // namespace lv::test

namespace lv::greyfern::test {

using Bytes = std::vector<std::uint8_t>;

struct Exports {
    GreyfernGetHashFn getHash = nullptr;
    GreyfernGetCryptKeyFn getCryptKey = nullptr;
    GreyfernRawSignKeysFn rawSignKeys = nullptr;
    GreyfernGetSignKeysFn getSignKeys = nullptr;
    GreyfernGetSignFn getSign = nullptr;
    GreyfernVerifySignFn verifySign = nullptr;
    GreyfernEncryptFn encrypt = nullptr;
    GreyfernDecryptFn decrypt = nullptr;
};

// Loads a build of the library by path and looks its exports up; it stays loaded for the rest
// of the test run.
inline Exports loadGreyfern(const char* path, void** handleOut = nullptr) {
    Exports e;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handleOut != nullptr) *handleOut = handle;
    if (handle == nullptr) {
        ADD_FAILURE() << dlerror();
        return e;
    }
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
    };
    find(e.getHash, GREYFERN_GET_HASH);
    find(e.getCryptKey, GREYFERN_GET_CRYPT_KEY);
    find(e.rawSignKeys, GREYFERN_RAW_SIGN_KEYS);
    find(e.getSignKeys, GREYFERN_GET_SIGN_KEYS);
    find(e.getSign, GREYFERN_GET_SIGN);
    find(e.verifySign, GREYFERN_VERIFY_SIGN);
    find(e.encrypt, GREYFERN_ENCRYPT);
    find(e.decrypt, GREYFERN_DECRYPT);
    return e;
}

// The library of the program folder.
inline const Exports& greyfern() {
    static const Exports exports = loadGreyfern(lv::test::greyfernLibraryPath());
    return exports;
}

inline Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::string toHex(const Bytes& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::int32_t size32(const Bytes& data) {
    return static_cast<std::int32_t>(data.size());
}

}  // namespace lv::greyfern::test
