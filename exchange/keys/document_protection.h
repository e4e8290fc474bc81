#pragma once
// Protection of the content of every electronic document in the GOST key mode: sign and
// encrypt a block for sending, decrypt a received block and check the bank's signature, or sign
// a block alone. Keys arrive as hex text (from the key medium), calls pass the fixed program
// password, and every failure becomes one Russian message with the binding's or library's code
// in front.

#include <string>

#include "platform/base/private_files.h"

namespace lv::exchange {

// The crypto parameters of one transport operation.
struct TCryptoRec {
    std::string CryptKey;       // hex of the encryption key blob (96 bytes)
    std::string SignKeyType;    // decimal text
    std::string SignKeyNumber;  // decimal text
    // Sending: hex of the operator's secret signing key blob (96 bytes); receiving: hex of the
    // bank's public key blob (160 bytes).
    std::string SignKey;
    std::string SignKeyOwner;

    // Every copy of the keys is wiped when it goes (a session's, a packet's, a check's).
    ~TCryptoRec() {
        wipeText(CryptKey);
        wipeText(SignKey);
    }
};

// One protected block (byte strings).
struct TCryptoDataRec {
    std::string Data;    // plain block to send / cipher block received
    std::string Result;  // cipher block made / plain block decrypted
    std::string Sign;    // 128-byte signature blob of the plain block
};

// Signs Data (Sign) and encrypts it (Result).
bool SignAndEncrypt(TCryptoRec cryptoRec, TCryptoDataRec& dataRec, std::string& errText);
// Decrypts Data into Result and checks Sign over it with SignKey. On any failure Result is
// empty: a block whose signature does not hold is never handed on.
bool DecryptAndVerify(TCryptoRec cryptoRec, TCryptoDataRec& dataRec, std::string& errText);
// Sign = the 128-byte signature blob of Data made with the secret key in hex.
bool SignBlock(const std::string& signKeyHex, const std::string& data, std::string& sign,
               std::string& errText);

}  // namespace lv::exchange
