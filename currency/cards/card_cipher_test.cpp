/*
 * Tests the card cipher against a CFB-8 built here by hand on ECB, and checks fixed known answers
 * that a bank's implementation can compare with. Also checks how the card-list key text packs its
 * numbers, that keys are SHA-256 and that session texts are fresh. Every cipher test uses one
 * fixed key and one fixed plain pattern, so the results repeat from run to run.
 */
#include "currency/cards/card_cipher.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/hash.h"

namespace lv::currency {
namespace {

// Lower-case hex, the form in which the expected strings are written.
std::string cardTestHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// CFB-8 built by hand on libgcrypt's GOST 28147-89 ECB with the S-box named by its OID: the IV
// is the zero block encrypted, then every byte is XORed with the first byte of the encrypted
// register, and the register shifts in the ciphertext byte.
std::string referenceCfb8(const std::string& key, std::string data, bool encrypt) {
    initCryptoLibrary();
    gcry_cipher_hd_t hd = nullptr;
    const char* oid = "1.2.643.2.2.30.0";
    EXPECT_EQ(gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0), 0u);
    // The OID is spelled out here rather than taken from kCardCipherSboxOid, so a change to the
    // header's value shows up as a failure.
    EXPECT_EQ(gcry_cipher_ctl(hd, GCRYCTL_SET_SBOX, const_cast<char*>(oid), std::strlen(oid)), 0u);
    EXPECT_EQ(gcry_cipher_setkey(hd, key.data(), key.size()), 0u);
    unsigned char reg[8] = {};
    // The register starts as the zero block encrypted in place, which is the IV.
    EXPECT_EQ(gcry_cipher_encrypt(hd, reg, 8, nullptr, 0), 0u);
    for (char& c : data) {
        unsigned char out[8];
        // Encrypts the register into 'out' and leaves the register unchanged.
        EXPECT_EQ(gcry_cipher_encrypt(hd, out, 8, reg, 8), 0u);
        const auto in = static_cast<unsigned char>(c);
        const auto x = static_cast<unsigned char>(in ^ out[0]);
        std::memmove(reg, reg + 1, 7);
        // The ciphertext byte enters the register either way: on encryption it is the output x,
        // and on decryption it is the input.
        reg[7] = encrypt ? x : in;
        c = static_cast<char>(x);
    }
    gcry_cipher_close(hd);
    return data;
}

std::string cardTestKey() {
    std::string key(32, '\0');
    // The key bytes are 0x40, 0x43, 0x46, ... up to 0x9D.
    for (int i = 0; i < 32; ++i) key[static_cast<std::size_t>(i)] = static_cast<char>(0x40 + 3 * i);
    return key;
}

std::string cardTestPlain(std::size_t size) {
    std::string plain(size, '\0');
    // The bytes run 7, 138, 13, ... as (i * 131 + 7) mod 256.
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return plain;
}

TEST(CardCipher, MatchesTheCfb8BuiltOnEcbAndRoundTrips) {
    const std::string key = cardTestKey();
    // The sizes cover an empty range, a single byte, just under, at and just over one 8-byte
    // block, and a length spanning many blocks with a partial one at the end.
    for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 23u, 4099u}) {
        SCOPED_TRACE(size);
        const std::string plain = cardTestPlain(size);
        std::string data = plain;
        // A new cipher for each size, so each run starts at the IV.
        CardCipher cipher{SecretBytes(std::string_view(key))};
        cipher.encrypt(reinterpret_cast<unsigned char*>(data.data()), data.size());
        EXPECT_EQ(data, referenceCfb8(key, plain, true));
        // Checks the reference's own decryption before the reference is trusted as the oracle.
        EXPECT_EQ(referenceCfb8(key, data, false), plain);
        // The decryptor has its own register starting at the IV, untouched by the encryption
        // above.
        cipher.decrypt(reinterpret_cast<unsigned char*>(data.data()), data.size());
        EXPECT_EQ(data, plain);
    }
}

TEST(CardCipher, ContinuesAcrossCallsAndKeepsItsKnownAnswer) {
    const std::string key = cardTestKey();
    const std::string plain = cardTestPlain(64);
    std::string pieces = plain;
    CardCipher cipher{SecretBytes(std::string_view(key))};
    auto* p = reinterpret_cast<unsigned char*>(pieces.data());
    cipher.encrypt(p, 3);
    // Pieces of 3, 10 and 51 bytes (64 in all) cross block edges at odd offsets, yet they must
    // equal one whole encryption.
    cipher.encrypt(p + 3, 10);
    cipher.encrypt(p + 13, 51);
    EXPECT_EQ(pieces, referenceCfb8(key, plain, true));
    // The bytes a bank's implementation must reproduce for this key and text.
    EXPECT_EQ(cardTestHex(std::string_view(pieces).substr(0, 16)),
              "98d14b04b00f26dd987fe001aa9cf7c8");
    // The IV of the test key, that is, E_K of eight zero bytes.
    EXPECT_EQ(cardTestHex(CardCipherIv(SecretBytes(std::string_view(key))).view()),
              "b44a75a6388cdae7");
}

TEST(CardCipher, KeyTextPacksTwelveBitsOfEachNumber) {
    std::vector<std::int64_t> numbers(kCardListKeyFields, 0);
    numbers[0] = 0xABC;
    numbers[1] = 0x123;
    numbers[2] = -1;        // two's complement: 0xFFF
    numbers[3] = 4096 + 5;  // only the low twelve bits
    numbers[118] = 99999;   // 0x1869F -> 0x69F
    numbers[119] = 0x800;
    const SecretBytes text = CardListKeyText(numbers);
    // 120 numbers in 60 pairs give 180 bytes.
    ASSERT_EQ(text.size(), kCardListKeyTextSize);
    const std::string hex = cardTestHex(text.view());
    // The first pair gives abc123, and the second gives fff005 from -1 and 4101.
    EXPECT_EQ(hex.substr(0, 12), "abc123fff005");
    // The last pair, Nm119 masked to 0x69F and Nm120 = 0x800, gives 69f800; every pair between is
    // zero.
    EXPECT_EQ(hex.substr(hex.size() - 6), "69f800");
    EXPECT_EQ(hex.substr(12, hex.size() - 18), std::string(hex.size() - 18, '0'));
    numbers.pop_back();
    // A list of 119 numbers is refused.
    EXPECT_THROW(CardListKeyText(numbers), Error);
}

TEST(CardCipher, KeysAreSha256OfTheTextAndSessionKeysAreFreshHexTexts) {
    const SecretBytes key = DeriveCardCipherKey("abc");
    // The well-known SHA-256 test vector for "abc".
    EXPECT_EQ(cardTestHex(key.view()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const SecretBytes first = NewSessionKeyText();
    const SecretBytes second = NewSessionKeyText();
    ASSERT_EQ(first.size(), kSessionKeyTextSize);
    for (const char c : first.view())
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) &&
                    !std::islower(static_cast<unsigned char>(c)));
    // Two draws differ, and every character is an upper-case hex digit.
    EXPECT_NE(first.view(), second.view());
}

}  // namespace
}  // namespace lv::currency
