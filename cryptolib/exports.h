#pragma once
// The eight calls of the Greyfern library, each under a given seed of the internal keys (the
// library's C exports pass the build's seed). Every call checks its lengths, runs its steps in
// order and returns 0 or the negative code of the first failing step ("step code - |inner
// code|"); a fault inside, and a null pointer argument, return the call's fixed fault code.
// Buffer sizes: see greyfern.h.

#include <cstdint>

#include "cryptolib/routines.h"

namespace lv::greyfern {

// Keeps the internal keys of 'seed' once made, for every later call under that seed, until the
// program ends or the library holding this code is unloaded (then they are wiped). Without it
// every call makes them afresh. A failure while making them is not kept: the call returns the
// step's code and the next call tries again.
void enableInternalKeyCache(const Seed& seed) noexcept;

// getHash and newSignKeyPair (routines.h) need no seed.
int getCryptKey(const Seed& seed, std::uint8_t out[96], const std::uint8_t* password,
                std::int32_t passwordLen) noexcept;
int getSignKeys(const Seed& seed, std::uint8_t secretOut[96], std::uint8_t publicOut[160],
                const std::uint8_t* password, std::int32_t passwordLen) noexcept;
int getSign(const Seed& seed, const std::uint8_t secretBlob[96], std::uint8_t signOut[128],
            const std::uint8_t* data, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept;
int verifySign(const Seed& seed, const std::uint8_t publicBlob[160],
               const std::uint8_t signBlob[128], const std::uint8_t* data, std::int32_t len,
               const std::uint8_t* password, std::int32_t passwordLen) noexcept;
// out: len + 64 bytes.
int encrypt(const Seed& seed, const std::uint8_t keyBlob[96], const std::uint8_t* plain,
            std::uint8_t* out, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept;
// cipher: len + 64 bytes, changed in place (the chain is undone first, whatever follows);
// plainOut: len bytes.
int decrypt(const Seed& seed, const std::uint8_t keyBlob[96], std::uint8_t* cipher,
            std::uint8_t* plainOut, std::int32_t len, const std::uint8_t* password,
            std::int32_t passwordLen) noexcept;

}  // namespace lv::greyfern
