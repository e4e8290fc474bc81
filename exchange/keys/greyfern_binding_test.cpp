/*
 * Exercises TGreyfern through its public static methods, each test inside a ProgramFolder whose
 * path() and log() it reads back to see where the crypto library was found and what the binding
 * logged. The cases cover hex parsing, library discovery, the order of each method's argument
 * checks, the encrypt/decrypt frame and its damage cases, the self-test, the absence of secrets
 * from the log and the empty password. The RawFrames fixture opens the crypto library directly to
 * make ciphers of frames the binding never builds, so that Decrypt's frame checks can be reached.
 * Key bytes come from the shared test medium's hex crypt key.
 */
#include "exchange/keys/greyfern_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/greyfern.h"
#include "exchange/keys/crypto_test_util.h"
#include "platform/base/codepage.h"
#include "platform/base/shared_library.h"

namespace lv::exchange {
namespace {

namespace code = greyfern_code;
using testing::ProgramFolder;

// Held as a std::string so that its data() and size() can go straight to the raw export in
// RawFrames.
const std::string kPassword = kProgramPassword;

// A bad fixture hex fails the test here but still returns, with empty bytes, so the caller's own
// checks go on.
std::string bytesOf(const std::string& hex) {
    std::string b;
    EXPECT_EQ(TGreyfern::HexToBytes(hex, b), 0);
    return b;
}

std::string cryptKey() {
    return bytesOf(testing::sharedMedium().keys.cryptKeyHex);
}

// A failure code is minus the OR of the flags: "A" is short (1) and odd (2), giving -3; "0G1" is
// odd (2) and not hex (4), giving -6; "AB01\n\n" loses one break and leaves "AB01\n", odd and not
// hex, so -6 again.
TEST(GreyfernHexToBytes, FlagsAndDigits) {
    ProgramFolder program;
    const struct {
        const char* hex;
        int rc;
        std::string bytes;
    } cases[] = {
        {"", -1, ""},
        {"A", -3, ""},
        {"G0", -4, ""},
        {"0G1", -6, ""},
        {"ab01", 0, "\xAB\x01"},
        {"AB01", 0, "\xAB\x01"},
        {"AB01\n", 0, "\xAB\x01"},    // the line break an editor leaves at the end of a key file
        {"AB01\r\n", 0, "\xAB\x01"},  // the same, written on Windows
        {"AB\n01", -6, ""},           // a line break inside the key is not hex
        {"AB01\n\n", -6, ""},         // only one line break is forgiven
        {"\n", -1, ""},
    };
    for (const auto& c : cases) {
        // Out starts non-empty to show that a failure empties it instead of leaving the old text.
        std::string out = "old";
        EXPECT_EQ(TGreyfern::HexToBytes(c.hex, out), c.rc) << c.hex;
        EXPECT_EQ(out, c.bytes) << c.hex;
    }
    EXPECT_NE(program.log().find("Invalid Hex Sting Data "), std::string::npos);
}

// Each case makes a fresh folder holding only the chosen libraries; a missing library must fail
// discovery, every crypto method and the self-test alike, and leave the path empty.
TEST(GreyfernDiscovery, BothLibrariesBesideTheProgramAreNeeded) {
    const struct {
        bool greyfern, vendor;
        int bits;
        const char* logged;
    } cases[] = {
        {false, false, -16, "Redistribute DLLs Is Not Found "},
        {false, true, -kVendorBesideProgram, "One Of DLLs Is Not Found"},
        {true, false, -kGreyfernBesideProgram, "One Of DLLs Is Not Found"},
        {true, true, kVendorBesideProgram | kGreyfernBesideProgram, nullptr},
    };
    for (const auto& c : cases) {
        ProgramFolder program(c.greyfern, c.vendor);
        std::filesystem::path dll;
        // With both libraries the result is 2 | 8 = 10; with only one it is minus that one's bit.
        EXPECT_EQ(TGreyfern::CheckLibraryAvailable(dll), c.bits);
        std::string out;
        const int rc = TGreyfern::GetHash("data", out);
        if (c.logged == nullptr) {
            EXPECT_EQ(dll, program.path() / kGreyfernLibrary);
            EXPECT_EQ(rc, 0);
            // The digest of the binding is 32 bytes long.
            EXPECT_EQ(out.size(), 32u);
            // A successful call writes nothing to the log.
            EXPECT_EQ(program.log(), "");
        } else {
            EXPECT_TRUE(dll.empty());
            EXPECT_EQ(rc, code::kLibraryCheck);
            EXPECT_EQ(TGreyfern::GetCryptKey(out, "pw"), code::kLibraryCheck);
            EXPECT_TRUE(out.empty());
            EXPECT_NE(program.log().find(c.logged), std::string::npos) << program.log();
            EXPECT_NE(program.log().find(" Check Library Available Negative  GUID:{"),
                      std::string::npos);
            EXPECT_LT(TGreyfern::SelfTest(), 0);
        }
    }
}

TEST(GreyfernDiscovery, NothingIsTakenFromASearchPath) {
    ProgramFolder program(false, false);
    // A library on the loader's path or in the working folder is never looked at.
    std::filesystem::path dll;
    // Zero means no discovery bit is set, whatever the loader's path holds.
    EXPECT_EQ(TGreyfern::FindGreyfernDll(dll), 0);
    EXPECT_EQ(TGreyfern::FindVendorLibrary(dll), 0);
}

// The cases run in array order, each key, signature or cipher one byte below its limit (95, 159,
// 127, 63). A valid length followed by empty data shows where the data check falls: after the key
// checks when signing, but first in Encrypt and Decrypt, since Encrypt("", "") reports kDataEmpty
// and not a key length.
TEST(GreyfernLengths, CheckedInTheOrderOfEachMethod) {
    ProgramFolder program;
    const std::string key96(96, 'k'), key160(160, 'p'), sign128(128, 's');
    std::string out;
    const struct {
        int got, want;
    } cases[] = {
        {TGreyfern::GetHash("", out), code::kDataEmpty},
        {TGreyfern::GetSignature(std::string(95, 'k'), out, kPassword, ""), code::kSignKeyLength},
        {TGreyfern::GetSignature(key96, out, kPassword, ""), code::kDataEmpty},
        {TGreyfern::VerifySignature(std::string(159, 'p'), "", kPassword, ""),
         code::kPublicKeyLength},
        {TGreyfern::VerifySignature(key160, std::string(127, 's'), kPassword, ""),
         code::kSignLength},
        {TGreyfern::VerifySignature(key160, sign128, kPassword, ""), code::kDataEmpty},
        {TGreyfern::Encrypt("", "", kPassword, out), code::kDataEmpty},
        {TGreyfern::Encrypt(std::string(95, 'k'), "x", kPassword, out), code::kCryptKeyLength},
        {TGreyfern::Decrypt("", "", kPassword, out), code::kDataEmpty},
        {TGreyfern::Decrypt(std::string(95, 'k'), "x", kPassword, out), code::kCryptKeyLength},
        {TGreyfern::Decrypt(key96, std::string(63, 'c'), kPassword, out), code::kCipherLength},
        // 64 bytes pass the binding and the library refuses a plain length of 0.
        {TGreyfern::Decrypt(cryptKey(), std::string(64, 'c'), kPassword, out), -5500000},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The log is read once, after all the calls; each refused step must have left its own text.
    const std::string log = program.log();
    for (const char* text :
         {"Length Data < 1.", "Length Signature Key < 96.", "Length Verification Key < 160.",
          "Length Signature < 128.", " Length CryptKey Invalid ", "Source Data Length < 64.",
          "_Decrypt@24 Result= -5500000 GUID:{"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

// Eight rounds, since the random prefix changes from call to call. A cipher holds the length byte,
// a prefix of 0 to 31 bytes, the data, the 32-byte digest and 64 bytes the library adds: a 5-byte
// prefix gives 1 + 5 + 10 + 32 + 64 = 112.
TEST(GreyfernFrame, EncryptFramesAndDecryptGivesTheDataBack) {
    ProgramFolder program;
    const std::string key = cryptKey();
    const std::string data = "0123456789";
    for (int i = 0; i < 8; ++i) {
        std::string cipher, plain;
        // An empty password stands for the program password on both sides.
        ASSERT_EQ(TGreyfern::Encrypt(key, data, "", cipher), 0);
        EXPECT_GE(cipher.size(), 1 + 10 + 32 + 64u);
        EXPECT_LE(cipher.size(), 1 + 31 + 10 + 32 + 64u);
        ASSERT_EQ(TGreyfern::Decrypt(key, cipher, "", plain), 0);
        EXPECT_EQ(plain, data);
    }
    // A changed byte of the cipher is refused by the library's seal.
    std::string cipher, plain = "old";
    ASSERT_EQ(TGreyfern::Encrypt(key, data, kPassword, cipher), 0);
    cipher[5] = static_cast<char>(cipher[5] ^ 1);
    const int rc = TGreyfern::Decrypt(key, cipher, kPassword, plain);
    // The library's seal failure falls in the range -5900000 to -5999999.
    EXPECT_LE(rc, -5900000);
    EXPECT_GT(rc, -6000000);
    EXPECT_EQ(plain, "");
    // The plain data must not leak into the log, even on a failed decrypt.
    EXPECT_EQ(program.log().find(data), std::string::npos);
}

// Ciphers the library itself makes of frames the binding never makes: too short to hold a
// digest, a digest that does not match, a length byte beyond the body.
class RawFrames : public ::testing::Test {
  protected:
    // Calls the library's encrypt export directly with a caller-made frame; the output is the
    // frame size plus the 64 bytes the library adds, and the whole buffer is returned.
    std::string cipherOf(const std::string& frame) {
        auto encrypt = reinterpret_cast<GreyfernEncryptFn>(lib.symbol(GREYFERN_ENCRYPT));
        const std::string key = cryptKey();
        std::vector<std::uint8_t> out(frame.size() + 64);
        const std::int32_t rc = encrypt(reinterpret_cast<const std::uint8_t*>(key.data()),
                                        reinterpret_cast<const std::uint8_t*>(frame.data()),
                                        out.data(), static_cast<std::int32_t>(frame.size()),
                                        reinterpret_cast<const std::uint8_t*>(kPassword.data()),
                                        static_cast<std::int32_t>(kPassword.size()));
        EXPECT_EQ(rc, 0);
        return std::string(out.begin(), out.end());
    }
    // Appends the binding's own digest of the body, so that the frame's digest matches and only
    // its layout is under test.
    std::string framed(const std::string& body) {
        std::string digest;
        EXPECT_EQ(TGreyfern::GetHash(body, digest), 0);
        return body + digest;
    }
    ProgramFolder program;
    // Members are built in declaration order, so program already holds the library when lib opens
    // it.
    SharedLibrary lib = SharedLibrary::open(program.path() / kGreyfernLibrary);
};

TEST_F(RawFrames, ShortOrDamagedFramesGiveACodeNeverACrash) {
    ASSERT_TRUE(lib.isOpen());
    const std::string key = cryptKey();
    // None of these frames holds more than a bare 32-byte digest, so Decrypt must stop at the
    // digest step.
    for (std::size_t len = 1; len <= 32; ++len) {  // ciphers of 65 to 96 bytes
        std::string plain = "old";
        EXPECT_EQ(TGreyfern::Decrypt(key, cipherOf(std::string(len, 'f')), kPassword, plain),
                  code::kFrameDigest)
            << len;
        EXPECT_EQ(plain, "");
    }
    EXPECT_NE(program.log().find("GetHash Error."), std::string::npos);

    // The literal is split so that the escape ends at \x02; the body is length byte 2, prefix "AB"
    // and "data", 7 bytes in all.
    std::string frame =
        framed(std::string("\x02"
                           "ABdata",
                           7));
    std::string plain;
    ASSERT_EQ(TGreyfern::Decrypt(key, cipherOf(frame), kPassword, plain), 0);
    EXPECT_EQ(plain, "data");

    // Index 3 is the first byte of "data".
    frame[3] = 'X';  // a changed byte of the frame: its digest no longer matches
    EXPECT_EQ(TGreyfern::Decrypt(key, cipherOf(frame), kPassword, plain), code::kFrameCheck);
    EXPECT_EQ(plain, "");
    EXPECT_NE(program.log().find("Check Hash Error."), std::string::npos);

    // The length bytes claim 9 and 64 prefix bytes where only 3 and 2 follow; the digests match,
    // so the refusal comes from the layout check.
    for (const std::string& body : {std::string("\x09"
                                                "ABC",
                                                4),
                                    std::string("\x40"
                                                "AB",
                                                3)}) {
        EXPECT_EQ(TGreyfern::Decrypt(key, cipherOf(framed(body)), kPassword, plain),
                  code::kFrameCheck);
        EXPECT_EQ(plain, "");
    }
}

// 0xFEA is the library bits 0xA (2 | 8) plus the seven success bits 0x20 to 0x800, together 0xFE0.
TEST(GreyfernSelfTest, AllBitsWithBothLibraries) {
    ProgramFolder program;
    EXPECT_EQ(TGreyfern::SelfTest(), 0xFEA);
    EXPECT_EQ(program.log(), "");
}

// The secret and password are Cyrillic, so the log is searched for their windows-1251 bytes, the
// form the binding turns passwords into.
TEST(GreyfernLog, HoldsNoKeyPasswordOrData) {
    ProgramFolder program;
    const std::string secret = "Совершенно секретный текст платёжки";
    const std::string password = "ПарольОператора";
    std::string key, cipher, plain;
    ASSERT_EQ(TGreyfern::GetCryptKey(key, password), 0);
    ASSERT_EQ(TGreyfern::Encrypt(key, secret, password, cipher), 0);
    // A damaged cipher drives Decrypt into its failure path, so that the failure logging is
    // checked as well.
    cipher[0] = static_cast<char>(cipher[0] ^ 0x55);
    EXPECT_LT(TGreyfern::Decrypt(key, cipher, password, plain), 0);
    TGreyfern::LogError("a line of its own", "{00000000-0000-0000-0000-000000000000}");
    const std::string log = program.log();
    EXPECT_NE(log, "");
    for (const std::string& s : {secret, password, key, std::string(kProgramPassword)})
        EXPECT_EQ(log.find(fromUtf8(s, CodePage::Cp1251)), std::string::npos);
    EXPECT_EQ(log.find(testing::sharedMedium().keys.cryptKeyHex), std::string::npos);
}

// 38 is the character count of the fixed program password. Keys made with "" and a signature made
// with kPassword check against each other, so the two passwords are interchangeable; altered data
// gives a code from -7300000 to -7399999.
TEST(GreyfernPassword, AnEmptyPasswordIsTheProgramPassword) {
    ProgramFolder program;
    std::vector<std::uint8_t> a, b;
    std::int32_t la = 0, lb = 0;
    ASSERT_EQ(TGreyfern::PasswordToArray("", a, la), 0);
    ASSERT_EQ(TGreyfern::PasswordToArray(kPassword, b, lb), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(la, 38);
    std::string secret, pub, sign;
    ASSERT_EQ(TGreyfern::GetSignatureKeys(secret, pub, ""), 0);
    ASSERT_EQ(TGreyfern::GetSignature(secret, sign, kPassword, "data"), 0);
    EXPECT_EQ(TGreyfern::VerifySignature(pub, sign, "", "data"), 0);
    const int rc = TGreyfern::VerifySignature(pub, sign, "", "dato");
    EXPECT_LE(rc, -7300000);
    EXPECT_GT(rc, -7400000);
}

}  // namespace
}  // namespace lv::exchange
