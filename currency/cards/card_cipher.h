#pragma once
// The cipher of the protected card lists: GOST 28147-89 in 8-bit cipher feedback (CFB-8) on
// libgcrypt, and the keys it runs under. Everything a bank must use alike to read the lists
// is fixed here, in one place:
//
//   S-box            the test parameter set of GOST R 34.11-94 (OID 1.2.643.2.2.30.0), the
//                    table the GOST library of this program uses (cryptolib/gost) and
//                    libgcrypt's default for GOST 28147-89.
//   Mode             CFB with an 8-bit shift: each byte is XORed with the first byte of the
//                    encrypted 8-byte register, and the register then shifts one byte to the
//                    left taking the ciphertext byte at its end.
//   IV               the zero block encrypted under the key (E_K(00 00 00 00 00 00 00 00)): the
//                    register starts from a value only the key holder can compute. A fixed IV
//                    is sound here because every body gets its own session key; the session
//                    keys under the card-list key are random texts.
//   Key derivation   the 256-bit cipher key is SHA-256 of the key text's bytes.
//   Card-list key    180 bytes from the numbers Nm1..Nm120 of the key row: the numbers taken in
//                    pairs (Nm1 Nm2, Nm3 Nm4, ...), each reduced to its low 12 bits (two's
//                    complement for a negative number), the 24 bits a << 12 | b giving three
//                    bytes, most significant first. 60 pairs give 180 bytes.
//   Session key      SHA-1 of 1 048 576 random bytes (libgcrypt's strong generator), as its
//                    40 upper-case hexadecimal digits (ASCII): the text encrypted under the
//                    card-list key, so the wrapped session key is 40 bytes long.
//   Lengths          unsigned 32-bit little-endian.
//   Names            windows-1251 throughout: the list's name in the body's header, and the
//                    name of the one entry of the inner zip (the list itself), stored without
//                    the zip format's UTF-8 flag, as the outer archives (SCard.z#z and the .M70
//                    file) store theirs. A reader of any side finds the entry by the header's
//                    name. (A name whose 1251 bytes happen to be valid UTF-8 is the zip
//                    library's one exception: stored as UTF-8 with the flag, as it reads alike.)
//
// Secrets live in SecretBytes, wiped when they go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lv::currency {

// Bytes that are wiped (explicit_bzero) when changed size, moved from, or destroyed.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size, '\0') {}
    explicit SecretBytes(std::string_view bytes) : bytes_(bytes) {}
    // Takes the buffer over, so that no copy of it is left behind.
    explicit SecretBytes(std::string&& bytes) noexcept : bytes_(std::move(bytes)) {}
    ~SecretBytes() { wipe(); }
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::string& str() { return bytes_; }
    const std::string& str() const { return bytes_; }
    std::string_view view() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(bytes_.data());
    }
    // Zeroes the bytes and empties the buffer.
    void wipe() noexcept;

  private:
    std::string bytes_;
};

inline constexpr std::size_t kCardCipherKeySize = 32;
inline constexpr std::size_t kCardCipherBlockSize = 8;
inline constexpr std::size_t kCardListKeyFields = 120;
inline constexpr std::size_t kCardListKeyTextSize = 180;
inline constexpr std::size_t kSessionRandomBytes = 1048576;
inline constexpr std::size_t kSessionKeyTextSize = 40;
// libgcrypt's name of the S-box.
inline constexpr const char* kCardCipherSboxOid = "1.2.643.2.2.30.0";

// GOST 28147-89 CFB-8 under one key, the register starting at the IV above. Encryption and
// decryption each continue where the previous call of the same direction stopped. Throws
// lv::Error when libgcrypt fails.
class CardCipher {
  public:
    explicit CardCipher(const SecretBytes& key);  // kCardCipherKeySize bytes
    ~CardCipher();
    CardCipher(const CardCipher&) = delete;
    CardCipher& operator=(const CardCipher&) = delete;

    void encrypt(unsigned char* data, std::size_t size);
    void decrypt(unsigned char* data, std::size_t size);

  private:
    void* encryptor_ = nullptr;
    void* decryptor_ = nullptr;
};

// The IV of a key: the zero block encrypted under it.
SecretBytes CardCipherIv(const SecretBytes& key);

// The 256-bit cipher key of a key text.
SecretBytes DeriveCardCipherKey(std::string_view keyText);

// The card-list key text of the numbers Nm1..Nm120 (values[0] is Nm1). Throws lv::Error unless
// there are exactly 120.
SecretBytes CardListKeyText(const std::vector<std::int64_t>& values);

// A new session key text: SHA-1 of fresh random bytes as 40 hexadecimal digits. The random
// bytes are drawn and hashed 4096 at a time and wiped, never held whole.
SecretBytes NewSessionKeyText();

// Little-endian unsigned 32-bit numbers of the layout.
void appendU32Le(std::string& out, std::uint32_t value);
std::uint32_t readU32Le(std::string_view bytes, std::size_t at);

}  // namespace lv::currency
