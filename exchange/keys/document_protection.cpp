/*
 * Turns the binding's integer results into the exchange's error text. Each routine converts the
 * hex keys to bytes, calls the binding's sign, encrypt, decrypt or verify with kProgramPassword,
 * and stops at the first negative code, which goes in front of errText. Key bytes live in KeyBytes
 * holders whose destructors wipe them on every return path. The TCryptoRec taken by value is wiped
 * by its own destructor when the call ends. Sending signs the plain block before encrypting it;
 * receiving decrypts first and then verifies the signature over the decrypted text.
 */
#include "exchange/keys/document_protection.h"

#include <algorithm>

#include "exchange/keys/greyfern_binding.h"

namespace lv::exchange {

namespace {

// Builds the text "(rc) what" followed by the library tag: for rc -3 and kNoSignKey it gives "(-3)
// Не могу получить ключ подписи \"libcrypt\"!", the form the tests compare whole.
std::string message(int rc, const char* what) {
    std::string m(1, '(');
    m += std::to_string(rc);
    m += ") ";
    m += what;
    m += " \"libcrypt\"!";
    return m;
}

constexpr const char* kNoSignKey = "Не могу получить ключ подписи";
constexpr const char* kNoCryptKey = "Не могу получить ключ шифрования";
constexpr const char* kCannotSign = "Не могу подписать блок данных";
constexpr const char* kCannotEncrypt = "Не могу зашифровать блок данных";
constexpr const char* kCannotDecrypt = "Не могу расшифровать блок данных";
constexpr const char* kBadSignature = "Неверная электронная подпись";

// Key bytes, wiped when the routine ends.
struct KeyBytes {
    std::string bytes;
    ~KeyBytes() { wipeText(bytes); }
};

void wipe(std::string& s) {
    wipeText(s);
}

}  // namespace

// The signature covers dataRec.Data, not the cipher, so the receiver must decrypt before it can
// verify.
bool SignAndEncrypt(TCryptoRec cryptoRec, TCryptoDataRec& dataRec, std::string& errText) {
    errText.clear();
    KeyBytes signKey, cryptKey;
    // The sign key is converted before the encryption key, so when both are malformed the message
    // names the sign key.
    if (const int rc = TGreyfern::HexToBytes(cryptoRec.SignKey, signKey.bytes); rc < 0) {
        errText = message(rc, kNoSignKey);
        return false;
    }
    if (const int rc = TGreyfern::HexToBytes(cryptoRec.CryptKey, cryptKey.bytes); rc < 0) {
        errText = message(rc, kNoCryptKey);
        return false;
    }
    if (const int rc =
            TGreyfern::GetSignature(signKey.bytes, dataRec.Sign, kProgramPassword, dataRec.Data);
        rc < 0) {
        errText = message(rc, kCannotSign);
        return false;
    }
    if (const int rc =
            TGreyfern::Encrypt(cryptKey.bytes, dataRec.Data, kProgramPassword, dataRec.Result);
        rc < 0) {
        errText = message(rc, kCannotEncrypt);
        return false;
    }
    return true;
}

bool DecryptAndVerify(TCryptoRec cryptoRec, TCryptoDataRec& dataRec, std::string& errText) {
    errText.clear();
    // Result is emptied before any step, so every false return leaves no plain text from an
    // earlier call.
    wipe(dataRec.Result);
    KeyBytes verifyKey, cryptKey;
    if (const int rc = TGreyfern::HexToBytes(cryptoRec.SignKey, verifyKey.bytes); rc < 0) {
        errText = message(rc, kNoSignKey);
        return false;
    }
    if (const int rc = TGreyfern::HexToBytes(cryptoRec.CryptKey, cryptKey.bytes); rc < 0) {
        errText = message(rc, kNoCryptKey);
        return false;
    }
    // The decrypted text is held in a local and reaches Result only after the signature has held.
    std::string plain;
    if (const int rc = TGreyfern::Decrypt(cryptKey.bytes, dataRec.Data, kProgramPassword, plain);
        rc < 0) {
        errText = message(rc, kCannotDecrypt);
        return false;
    }
    if (const int rc =
            TGreyfern::VerifySignature(verifyKey.bytes, dataRec.Sign, kProgramPassword, plain);
        rc < 0) {
        // The block whose signature failed is zeroed before it goes out of scope.
        wipe(plain);
        errText = message(rc, kBadSignature);
        return false;
    }
    dataRec.Result = std::move(plain);
    return true;
}

// Only signs: no encryption key is read, and sign receives the 128-byte blob from GetSignature.
bool SignBlock(const std::string& signKeyHex, const std::string& data, std::string& sign,
               std::string& errText) {
    errText.clear();
    KeyBytes key;
    if (const int rc = TGreyfern::HexToBytes(signKeyHex, key.bytes); rc < 0) {
        errText = message(rc, kNoSignKey);
        return false;
    }
    if (const int rc = TGreyfern::GetSignature(key.bytes, sign, kProgramPassword, data); rc < 0) {
        errText = message(rc, kCannotSign);
        return false;
    }
    return true;
}

}  // namespace lv::exchange
