#pragma once
// Test key media: a client's key medium and the bank's matching keys, made with the crypto
// library's code under this build's internal keys, so that the program's libGreyfern.so accepts
// them. Every blob is made with the program's fixed password.
//
// Medium folder (what the operator's key medium holds):
//   BWriteP.key   the bank's public signature key (SignPublicBlob, 160 bytes) as hex text
//   CCryptoP.key  the encryption key (CryptKeyBlob, 96 bytes) as hex text
//   CWriteS.key   the operator's secret signing key (SignSecretBlob, 96 bytes) as hex text
//   keyinfo.dbf   one row: KEYTYPE, IDKLUCH, OWNER, MINSUM, MAXSUM
//   kod<KODB>.dbf the mailbox file of the registered client (one row, KODB)
//   Key.Sec       the manifest of the five files above with their SHA-1 digests, sealed
// Bank folder (what the bank keeps for this client):
//   BWriteS.key   the bank's secret signing key (SignSecretBlob) as hex text
//   CWriteP.key   the operator's public key (SignPublicBlob) as hex text
//   CCryptoP.key  the same encryption key as on the medium
// Hex texts are upper-case digits without a line break.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/keys/key_medium.h"

namespace lv::exchange::testing {

inline constexpr const char* kBankPublicKeyFile = "BWriteP.key";
inline constexpr const char* kCryptKeyFile = "CCryptoP.key";
inline constexpr const char* kClientSecretKeyFile = "CWriteS.key";
inline constexpr const char* kKeyInfoFile = "keyinfo.dbf";
inline constexpr const char* kManifestFile = "Key.Sec";
inline constexpr const char* kBankSecretKeyFile = "BWriteS.key";
inline constexpr const char* kClientPublicKeyFile = "CWriteP.key";

struct TestKeyMediumRequest {
    std::filesystem::path mediumDir;   // created when missing
    std::filesystem::path bankDir;     // created when missing
    std::string mailboxCode = "0001";  // KODB of the client
    int keyNumber = 1;                 // IDKLUCH
    std::string owner = "Иванов Иван Иванович";
    int keyType = 2;  // KEYTYPE
    int minSum = 0;
    int maxSum = 999999999;
};

// The keys made, as hex text (the bytes of the files).
struct TestKeyMedium {
    std::string cryptKeyHex;
    std::string clientSecretHex;
    std::string clientPublicHex;
    std::string bankSecretHex;
    std::string bankPublicHex;
};

// Makes both folders; files there of the same names are replaced. Throws lv::Error on failure.
TestKeyMedium makeTestKeyMedium(const TestKeyMediumRequest& request);

// The key globals of a program that checked this medium in mode 2 (its key folder, keys, number,
// type, owner and amount bounds), as a session or a reception test needs them.
KeyGlobals keyGlobalsOf(const TestKeyMediumRequest& request, const TestKeyMedium& medium);

// Key tables of the key-table mode in 'dir' (created when missing): key00001.dbf to
// key00012.dbf, each with VIDKEY and Nm1..Nm120 and one row per variant, the mailbox file
// kod<KODB>.dbf, and Key.Sec listing the twelve tables. The values come from 'seed' (see
// testKeyTableValue): two media with other seeds hold other keys.
struct TestKeyTablesRequest {
    std::filesystem::path dir;
    std::string mailboxCode = "0001";
    std::vector<int> variants{1, 2};  // VIDKEY of the rows, in order
    unsigned seed = 1;
    // IDKLUCH of a keyinfo.dbf written beside the tables (and sealed with them); 0: none.
    int keyNumber = 0;
};
void makeTestKeyTables(const TestKeyTablesRequest& request);
// The value of Nm<number> of table key000<table> in the row of 'variant' (0..99999).
std::int64_t testKeyTableValue(unsigned seed, int table, int variant, int number);

// Writes Key.Sec in 'dir' listing the given files of that folder (names as they lie there).
void writeKeyManifest(const std::filesystem::path& dir, const std::vector<std::string>& files);

}  // namespace lv::exchange::testing
