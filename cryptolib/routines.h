#pragma once
// Greyfern's internal routines: the two internal keys made from the build's seed, the password
// wrap, the gamma, the internal signature and its check, the digest and the CipherBlock chain.
// Each returns 0 or its negative step code, with a failing GOST library call's code c entering
// as "step code - |c|" and a fault inside the routine giving the routine's fault code.

#include <cstddef>
#include <cstdint>

namespace lv::greyfern {

// The five seed words of the internal keys; they are followed by three zero words when handed
// to the generator. Blobs made under one seed are refused under any other.
struct Seed {
    std::uint32_t words[5];
};

inline constexpr std::size_t kDigestSize = 32;
inline constexpr std::size_t kKeySize = 32;        // gamma keys, raw secret signing keys
inline constexpr std::size_t kPublicKeySize = 96;  // x, y, 1
inline constexpr std::size_t kSignatureSize = 64;  // r, s

// "step code - |inner code|": how a routine's or the library's code enters a step's code.
constexpr int stepCode(int step, int inner) {
    return step - (inner < 0 ? -inner : inner);
}

// GOST R 34.11-94 digest (the export GetHash): -18, -34, -50, -66, -82; Len <= 0: -18; fault -17.
int getHash(std::uint8_t out[32], const std::uint8_t* data, std::int32_t len) noexcept;
// A fresh raw GOST R 34.10-2001 key pair from the unseeded generator (the export
// _GetSignKeys): -1058 ... -1170; fault -1058.
int newSignKeyPair(std::uint8_t secretOut[32], std::uint8_t publicOut[96]) noexcept;

int makeInternalKey(const Seed& seed, std::uint8_t out[32]) noexcept;
int makeInternalKeyPair(const Seed& seed, std::uint8_t secretOut[32],
                        std::uint8_t publicOut[96]) noexcept;
int deriveKeyFromPassword(std::uint8_t out[32], const std::uint8_t* password,
                          std::int32_t passwordLen) noexcept;
int makeRandomKey(std::uint8_t out[32]) noexcept;
int signData(const std::uint8_t secret[32], std::uint8_t signOut[64], const std::uint8_t* data,
             std::int32_t len) noexcept;
int verifyData(const std::uint8_t publicKey[96], const std::uint8_t sign[64],
               const std::uint8_t* data, std::int32_t len) noexcept;
int gammaCrypt(const std::uint8_t key[32], const std::uint8_t* in, std::uint8_t* out,
               std::int32_t len) noexcept;
int passwordCrypt(const std::uint8_t* in, std::uint8_t* out, std::int32_t len,
                  const std::uint8_t* password, std::int32_t passwordLen) noexcept;

// The CipherBlock byte chain over a whole block (data and signature tail): from the second
// last byte down to the first, each byte is XORed with its already chained successor; the last
// byte stays. unchainCipherBlock undoes it (forward, with the successor still chained).
void chainCipherBlock(std::uint8_t* block, std::size_t size) noexcept;
void unchainCipherBlock(std::uint8_t* block, std::size_t size) noexcept;

}  // namespace lv::greyfern
