/*
 * Implements the card-list cipher and its keys on libgcrypt. Every handle comes from one opener
 * that fixes the algorithm, the S-box and the key. CardCipher keeps two CFB-8 handles that start
 * at the key's IV, which CardCipherIv computes on an ECB handle. Cipher keys come from
 * DeriveCardCipherKey, fed either the card-list key text packed from the key row's numbers or a
 * session key text drawn from the strong generator. Each key, text and random chunk lives in
 * SecretBytes.
 */
#include "currency/cards/card_cipher.h"

#include <gcrypt.h>

#include <cstring>

#include "platform/base/error.h"
#include "platform/base/hash.h"

namespace lv::currency {

namespace {

// Random bytes drawn and hashed per step of the session key.
constexpr std::size_t kSessionRandomChunk = 4096;

// Each libgcrypt failure becomes lv::Error, carrying the step's name and libgcrypt's own error
// text.
[[noreturn]] void throwCardCipherError(const char* what, gcry_error_t err) {
    throw Error(std::string("Ошибка шифрования (") + what + "): " + gcry_strerror(err));
}

// Opens a GOST 28147-89 handle in secure memory in the given mode, then sets the S-box by its OID
// and sets the key. A key other than 32 bytes throws before anything is opened. When the S-box or
// the key fails, the handle is closed before throwing, so the caller gets either a ready handle or
// an exception.
gcry_cipher_hd_t openCardCipherHandle(int mode, const SecretBytes& key) {
    initCryptoLibrary();
    if (key.size() != kCardCipherKeySize) throw Error("Ключ шифрования неверной длины");
    gcry_cipher_hd_t hd = nullptr;
    gcry_error_t err = gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, mode, GCRY_CIPHER_SECURE);
    if (err != 0) throwCardCipherError("открытие", err);
    err = gcry_cipher_ctl(hd, GCRYCTL_SET_SBOX, const_cast<char*>(kCardCipherSboxOid),
                          std::strlen(kCardCipherSboxOid));
    if (err == 0) err = gcry_cipher_setkey(hd, key.data(), key.size());
    if (err != 0) {
        gcry_cipher_close(hd);
        throwCardCipherError("ключ", err);
    }
    return hd;
}

}  // namespace

// The self check matters: without it, wipe() would zero the very bytes about to be taken over.
// Whatever the moved-from string still holds is wiped as well.
SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.wipe();
    }
    return *this;
}

void SecretBytes::wipe() noexcept {
    // The whole capacity: bytes of an earlier, longer content may still lie beyond size().
    bytes_.resize(bytes_.capacity());
    // Unlike a plain memset before clear(), explicit_bzero is not dropped as a dead store.
    explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
}

SecretBytes CardCipherIv(const SecretBytes& key) {
    gcry_cipher_hd_t hd = openCardCipherHandle(GCRY_CIPHER_MODE_ECB, key);
    // The buffer starts as eight zero bytes and is encrypted in place, which gives E_K(0).
    SecretBytes iv(kCardCipherBlockSize);
    const gcry_error_t err = gcry_cipher_encrypt(hd, iv.data(), iv.size(), nullptr, 0);
    gcry_cipher_close(hd);
    if (err != 0) throwCardCipherError("вектор", err);
    return iv;
}

CardCipher::CardCipher(const SecretBytes& key) {
    // Both handles start from this one IV, so each direction begins at the same register. The IV
    // copy is wiped when it goes out of scope.
    const SecretBytes iv = CardCipherIv(key);
    auto open = [&]() {
        gcry_cipher_hd_t hd = openCardCipherHandle(GCRY_CIPHER_MODE_CFB8, key);
        const gcry_error_t err = gcry_cipher_setiv(hd, iv.data(), iv.size());
        if (err != 0) {
            gcry_cipher_close(hd);
            throwCardCipherError("вектор", err);
        }
        return hd;
    };
    encryptor_ = open();
    // A constructor that throws runs no destructor, so the handle already opened must be closed
    // here.
    try {
        decryptor_ = open();
    } catch (...) {
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(encryptor_));
        throw;
    }
}

CardCipher::~CardCipher() {
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(encryptor_));
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(decryptor_));
}

void CardCipher::encrypt(unsigned char* data, std::size_t size) {
    // An empty range never reaches libgcrypt, and the register stays where it was.
    if (size == 0) return;
    const gcry_error_t err =
        gcry_cipher_encrypt(static_cast<gcry_cipher_hd_t>(encryptor_), data, size, nullptr, 0);
    if (err != 0) throwCardCipherError("данные", err);
}

void CardCipher::decrypt(unsigned char* data, std::size_t size) {
    if (size == 0) return;
    const gcry_error_t err =
        gcry_cipher_decrypt(static_cast<gcry_cipher_hd_t>(decryptor_), data, size, nullptr, 0);
    if (err != 0) throwCardCipherError("данные", err);
}

SecretBytes DeriveCardCipherKey(std::string_view keyText) {
    initCryptoLibrary();
    SecretBytes key(kCardCipherKeySize);
    gcry_md_hash_buffer(GCRY_MD_SHA256, key.data(), keyText.data(), keyText.size());
    return key;
}

SecretBytes CardListKeyText(const std::vector<std::int64_t>& values) {
    if (values.size() != kCardListKeyFields)
        throw Error("В строке ключа не " + std::to_string(kCardListKeyFields) + " чисел");
    SecretBytes text(kCardListKeyTextSize);
    unsigned char* out = text.data();
    for (std::size_t i = 0; i < kCardListKeyFields; i += 2) {
        // The cast through uint64 keeps the two's complement, so -1 gives 0xFFF and 4101 gives
        // 0x005.
        const auto a = static_cast<std::uint32_t>(static_cast<std::uint64_t>(values[i]) & 0xFFFu);
        const auto b =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(values[i + 1]) & 0xFFFu);
        // For example, Nm1 = 0xABC and Nm2 = 0x123 give 0xABC123, written as AB C1 23.
        const std::uint32_t bits = a << 12 | b;
        *out++ = static_cast<unsigned char>(bits >> 16);
        *out++ = static_cast<unsigned char>(bits >> 8);
        *out++ = static_cast<unsigned char>(bits);
    }
    return text;
}

SecretBytes NewSessionKeyText() {
    initCryptoLibrary();
    gcry_md_hd_t md = nullptr;
    gcry_error_t err = gcry_md_open(&md, GCRY_MD_SHA1, GCRY_MD_FLAG_SECURE);
    if (err != 0) throwCardCipherError("хеш", err);
    SecretBytes chunk(kSessionRandomChunk);
    // 1 048 576 / 4096 gives 256 draws. Each draw is hashed, and the next one overwrites it in the
    // same buffer.
    for (std::size_t done = 0; done < kSessionRandomBytes; done += kSessionRandomChunk) {
        gcry_randomize(chunk.data(), chunk.size(), GCRY_STRONG_RANDOM);
        gcry_md_write(md, chunk.data(), chunk.size());
    }
    chunk.wipe();
    // The digest points into the hash context, so it is read and turned into text before
    // gcry_md_close.
    const unsigned char* digest = gcry_md_read(md, GCRY_MD_SHA1);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    SecretBytes text(kSessionKeyTextSize);
    // The 20 digest bytes, all of SHA-1, give 40 upper-case digits; a byte 0x3F becomes '3' 'F'.
    for (std::size_t i = 0; i < kSessionKeyTextSize / 2; ++i) {
        text.str()[2 * i] = kDigits[digest[i] >> 4];
        text.str()[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    gcry_md_close(md);  // libgcrypt wipes its secure context
    return text;
}

void appendU32Le(std::string& out, std::uint32_t value) {
    // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::uint32_t readU32Le(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Rebuilds the number from the highest byte down. The four bytes from 'at' must lie inside the
    // view.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace lv::currency
