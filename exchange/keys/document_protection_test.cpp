/*
 * Round-trips blocks between the client's and the bank's keys from the shared test medium, and
 * checks that each kind of failure yields exactly the expected message while no plain text is left
 * in Result. Each test creates a ProgramFolder first so the binding finds both libraries, and
 * reads the keys through the crypto_test_util helpers.
 */
#include "exchange/keys/document_protection.h"

#include <gtest/gtest.h>

#include "exchange/keys/crypto_test_util.h"

namespace lv::exchange {
namespace {

using namespace testing;

// The code in "(code) text" of a protection message.
long long codeOf(const std::string& message) {
    // Takes the text between the opening parenthesis and the first ')': "(-6) ..." gives -6.
    return std::stoll(message.substr(1, message.find(')') - 1));
}

TEST(DocumentProtection, TheBankReadsWhatTheClientSealedAndBack) {
    ProgramFolder program;
    const auto& k = sharedMedium().keys;
    TCryptoDataRec sent;
    sent.Data = "Платёжное поручение № 1";
    std::string err = "old";
    ASSERT_TRUE(SignAndEncrypt(clientSends(), sent, err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(sent.Sign.size(), 128u);
    // The cipher must not begin with the plain text, so a block left unencrypted would fail here.
    EXPECT_NE(sent.Result.find("Платёж"), 0u);

    // The bank: the same encryption key, the client's public key.
    TCryptoDataRec got{sent.Result, "", sent.Sign};
    // The bank uses the same encryption key as the client and verifies with the client's public
    // key.
    ASSERT_TRUE(DecryptAndVerify({k.cryptKeyHex, "", "", k.clientPublicHex, ""}, got, err)) << err;
    EXPECT_EQ(got.Result, sent.Data);

    // The client reads what the bank sealed, with the bank's public key from its medium.
    TCryptoDataRec answer;
    answer.Data = "Выписка";
    ASSERT_TRUE(SignAndEncrypt(bankSends(), answer, err)) << err;
    TCryptoDataRec read{answer.Result, "", answer.Sign};
    ASSERT_TRUE(DecryptAndVerify(clientReceives(), read, err)) << err;
    EXPECT_EQ(read.Result, "Выписка");

    std::string sign;
    ASSERT_TRUE(SignBlock(k.clientSecretHex, "ключевой блок", sign, err));
    // The signature from SignBlock is checked with the binding directly, showing it is a plain
    // signature of the data with no encryption involved.
    EXPECT_EQ(TGreyfern::VerifySignature(bytesOfHex(k.clientPublicHex), sign, kProgramPassword,
                                         "ключевой блок"),
              0);
}

TEST(DocumentProtection, EachFailureGivesOneMessageAndNoPlainText) {
    ProgramFolder program;
    const auto& k = sharedMedium().keys;
    std::string err;
    TCryptoDataRec d;
    d.Data = "данные";

    TCryptoRec badSign = clientSends();
    // "A" has one digit: too short (1) and odd length (2) give -3. The sign key fails first, so
    // the invalid crypt key is never reached.
    badSign.SignKey = "A";
    badSign.CryptKey = "not hex";
    EXPECT_FALSE(SignAndEncrypt(badSign, d, err));
    EXPECT_EQ(err, "(-3) Не могу получить ключ подписи \"libcrypt\"!");

    TCryptoRec badCrypt = clientSends();
    // Odd length (2) and the non-hex 'G' (4) give -6.
    badCrypt.CryptKey = "0G1";
    EXPECT_FALSE(SignAndEncrypt(badCrypt, d, err));
    EXPECT_EQ(err, "(-6) Не могу получить ключ шифрования \"libcrypt\"!");

    TCryptoDataRec empty;
    // An empty Data passes both key conversions and fails at signing, the first step that looks at
    // the data.
    EXPECT_FALSE(SignAndEncrypt(clientSends(), empty, err));
    EXPECT_EQ(err, "(-2000000009) Не могу подписать блок данных \"libcrypt\"!");

    TCryptoRec shortCrypt = clientSends();
    // "ABCD" is valid hex but only 2 bytes, shorter than the 96 that encryption needs.
    shortCrypt.CryptKey = "ABCD";
    EXPECT_FALSE(SignAndEncrypt(shortCrypt, d, err));
    EXPECT_EQ(err, "(-2000000005) Не могу зашифровать блок данных \"libcrypt\"!");

    ASSERT_TRUE(SignAndEncrypt(clientSends(), d, err)) << err;

    // The operator's own public key in place of the bank's: decrypted, but the signature fails,
    // and the decrypted block is not handed on.
    TCryptoDataRec fromBank;
    fromBank.Data = "выписка";
    ASSERT_TRUE(SignAndEncrypt(bankSends(), fromBank, err)) << err;
    // Result starts as "old" to show that DecryptAndVerify empties it even when decryption itself
    // succeeds.
    TCryptoDataRec wrong{fromBank.Result, "old", fromBank.Sign};
    EXPECT_FALSE(DecryptAndVerify({k.cryptKeyHex, "", "", k.clientPublicHex, ""}, wrong, err));
    EXPECT_NE(err.find(") Неверная электронная подпись \"libcrypt\"!"), std::string::npos) << err;
    // Only the range of the code is checked, not an exact value.
    EXPECT_LE(codeOf(err), -7300000);
    EXPECT_GT(codeOf(err), -7400000);
    EXPECT_EQ(wrong.Result, "");

    TCryptoDataRec damaged{d.Result, "old", d.Sign};
    // Flipping one bit in the middle of the cipher must make decryption fail before the signature
    // is looked at.
    damaged.Data[damaged.Data.size() / 2] ^= static_cast<char>(0x10);
    EXPECT_FALSE(DecryptAndVerify(clientReceives(), damaged, err));
    EXPECT_NE(err.find(") Не могу расшифровать блок данных \"libcrypt\"!"), std::string::npos);
    EXPECT_EQ(damaged.Result, "");
}

}  // namespace
}  // namespace lv::exchange
