/*
 * Builds key media for the exchange tests. makeTestKeyMedium asks the crypto library, under the
 * build seed and the program password, for an encryption key and two signing key pairs. It writes
 * the client's medium folder and the bank's folder as hex text files and DBF tables, then seals
 * the medium with writeKeyManifest. makeTestKeyTables writes the key tables of the key-table mode
 * with repeatable values from testKeyTableValue, a mailbox file and, optionally, keyinfo.dbf, and
 * seals them the same way. keyGlobalsOf turns a request and the keys made into the KeyGlobals a
 * session works with.
 */
#include "exchange/testing/test_key_medium.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cryptolib/exports.h"
#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/greyfern_binding.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/xbase/dbf_table.h"

#ifndef LV_GREYFERN_SEED_WORDS
#error "LV_GREYFERN_SEED_WORDS comes from the CMake cache variable LV_GREYFERN_SEED"
#endif

namespace lv::exchange::testing {

namespace {

// Every key made in this file comes from this seed; the #error above stops a build that does not
// define its words.
constexpr greyfern::Seed kBuildSeed{{LV_GREYFERN_SEED_WORDS}};

using Bytes = std::vector<std::uint8_t>;

// Upper-case, two digits per byte, high half first: the byte 0x3A becomes "3A". An empty vector
// gives an empty string.
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t v : b) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

// The bytes of the password without any terminating zero, so the length passed to the crypto
// library is the text's length.
Bytes password() {
    const std::string p = kProgramPassword;
    return Bytes(p.begin(), p.end());
}

// Any nonzero return code of the crypto library becomes an lv::Error naming the step and carrying
// the code.
void check(int rc, const char* what) {
    if (rc != 0)
        throw Error(std::string("Не удалось сделать ") + what + " (" + std::to_string(rc) + ')');
}

// The buffer sizes, 96 bytes secret and 160 bytes public, match the blob sizes listed in the
// header.
void signKeys(std::string& secretHex, std::string& publicHex) {
    Bytes secret(96), pub(160);
    const Bytes pw = password();
    check(greyfern::getSignKeys(kBuildSeed, secret.data(), pub.data(), pw.data(),
                                static_cast<std::int32_t>(pw.size())),
          "ключи подписи");
    secretHex = hex(secret);
    publicHex = hex(pub);
}

}  // namespace

// Writes CRLF text: "Files=N", then one [FileK] section per file numbered from 1, with its name
// and digest. Any listed file for which AddChecksumTrailer does not return 1 aborts with an Error
// before the manifest is written. The manifest then gets its own AddChecksumTrailer call with the
// flag set, and that call's result is not checked.
void writeKeyManifest(const std::filesystem::path& dir, const std::vector<std::string>& files) {
    std::string text = "[Security]\r\nFiles=";
    text += std::to_string(files.size());
    text += "\r\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string digest;
        if (AddChecksumTrailer(dir / files[i], false, digest) != 1)
            throw Error("Нет файла " + (dir / files[i]).string());
        text += std::string("[File") + std::to_string(i + 1) + "]\r\nFile=" + files[i] +
                "\r\nHash=" + digest + "\r\n";
    }
    const auto manifest = dir / kManifestFile;
    writeFileAtomic(manifest, text);
    std::string digest;
    AddChecksumTrailer(manifest, true, digest);
}

// Table, variant and number land in separate bit ranges (40, 20 and 0) before the mixing, so a
// change in any one of them changes the result.
std::int64_t testKeyTableValue(unsigned seed, int table, int variant, int number) {
    // A few rounds of an integer mix: neighbouring fields and tables get unrelated values.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(table) << 40 ^
                      static_cast<std::uint64_t>(variant) << 20 ^
                      static_cast<std::uint64_t>(number);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    // The remainder keeps the value within 0..99999, which fits the six-digit Nm fields.
    return static_cast<std::int64_t>(x % 100000);
}

void makeTestKeyTables(const TestKeyTablesRequest& request) {
    std::filesystem::create_directories(request.dir);
    std::vector<std::string> fields{"VIDKEY;N;2;0"};
    for (int n = 1; n <= 120; ++n) fields.push_back("Nm" + std::to_string(n) + ";N;6;0");
    std::vector<std::string> tables;
    for (int table = 1; table <= 12; ++table) {
        char name[16];
        // Five-digit zero padding gives key00001.dbf to key00012.dbf.
        std::snprintf(name, sizeof name, "key%05d.dbf", table);
        tables.emplace_back(name);
        const std::string path = (request.dir / name).string();
        xbase::DbfTable::create(path, fields);
        xbase::DbfTable t(path);
        t.open();
        // One row per entry of variants, in order. A repeated variant gives a second row with
        // identical values.
        for (const int variant : request.variants) {
            t.append();
            t.setInteger("VIDKEY", variant);
            for (int n = 1; n <= 120; ++n) {
                t.setInteger("Nm" + std::to_string(n),
                             testKeyTableValue(request.seed, table, variant, n));
            }
            t.post();
        }
        t.close();
    }
    const std::string mailbox = (request.dir / ("kod" + request.mailboxCode + ".dbf")).string();
    xbase::DbfTable::create(mailbox, {"KODB;C;4"});
    xbase::DbfTable t(mailbox);
    t.open();
    t.append();
    t.setText("KODB", request.mailboxCode);
    t.post();
    t.close();
    // This keyinfo.dbf has only KEYTYPE (always 1), IDKLUCH and OWNER, and it joins the sealed
    // list. The mailbox file is left out of that list.
    if (request.keyNumber != 0) {
        const std::string info = (request.dir / kKeyInfoFile).string();
        xbase::DbfTable::create(info, {"KEYTYPE;N;2;0", "IDKLUCH;N;6;0", "OWNER;C;40"});
        xbase::DbfTable k(info);
        k.open();
        k.append();
        k.setInteger("KEYTYPE", 1);
        k.setInteger("IDKLUCH", request.keyNumber);
        k.setText("OWNER", "Иванов Иван Иванович");
        k.post();
        k.close();
        tables.emplace_back(kKeyInfoFile);
    }
    writeKeyManifest(request.dir, tables);
}

KeyGlobals keyGlobalsOf(const TestKeyMediumRequest& request, const TestKeyMedium& medium) {
    KeyGlobals keys;
    keys.CryptoMode = core::CryptoMode::Gost;
    keys.KeyDir = request.mediumDir.string() + "/";
    keys.CryptKeyHex = medium.cryptKeyHex;
    keys.SignKeyHex = medium.clientSecretHex;
    keys.BankKeyHex = medium.bankPublicHex;
    keys.KeyNumber = request.keyNumber;
    keys.KeyType = request.keyType;
    keys.KeyOwner = request.owner;
    keys.KeyMinSum = request.minSum;
    keys.KeyMaxSum = request.maxSum;
    return keys;
}

TestKeyMedium makeTestKeyMedium(const TestKeyMediumRequest& request) {
    std::filesystem::create_directories(request.mediumDir);
    std::filesystem::create_directories(request.bankDir);
    TestKeyMedium keys;
    {
        Bytes cryptKey(96);
        const Bytes pw = password();
        check(greyfern::getCryptKey(kBuildSeed, cryptKey.data(), pw.data(),
                                    static_cast<std::int32_t>(pw.size())),
              "ключ шифрования");
        keys.cryptKeyHex = hex(cryptKey);
    }
    // The client's pair is made first, then the bank's, each by a separate call to the library.
    signKeys(keys.clientSecretHex, keys.clientPublicHex);
    signKeys(keys.bankSecretHex, keys.bankPublicHex);

    const auto& m = request.mediumDir;
    // The medium holds the bank's public key, the shared encryption key and the client's secret
    // key. The bank's secret key and the client's public key go only to the bank folder below.
    writeFileAtomic(m / kBankPublicKeyFile, keys.bankPublicHex);
    writeFileAtomic(m / kCryptKeyFile, keys.cryptKeyHex);
    writeFileAtomic(m / kClientSecretKeyFile, keys.clientSecretHex);
    {
        const std::string info = (m / kKeyInfoFile).string();
        xbase::DbfTable::create(info, {"KEYTYPE;N;2;0", "IDKLUCH;N;6;0", "OWNER;C;40",
                                       "MINSUM;N;12;0", "MAXSUM;N;12;0"});
        xbase::DbfTable t(info);
        t.open();
        t.append();
        t.setInteger("KEYTYPE", request.keyType);
        t.setInteger("IDKLUCH", request.keyNumber);
        t.setText("OWNER", request.owner);
        t.setInteger("MINSUM", request.minSum);
        t.setInteger("MAXSUM", request.maxSum);
        t.post();
        t.close();
    }
    const std::string mailbox = "kod" + request.mailboxCode + ".dbf";
    {
        const std::string path = (m / mailbox).string();
        xbase::DbfTable::create(path, {"KODB;C;4"});
        xbase::DbfTable t(path);
        t.open();
        t.append();
        t.setText("KODB", request.mailboxCode);
        t.post();
        t.close();
    }
    // The mailbox file is not sealed: a registration renames it to the new mailbox code, and a
    // manifest naming it would then fail every later check of the medium.
    writeKeyManifest(m, {kBankPublicKeyFile, kCryptKeyFile, kClientSecretKeyFile, kKeyInfoFile});

    // The bank folder is not sealed: nothing here writes a manifest for it.
    writeFileAtomic(request.bankDir / kBankSecretKeyFile, keys.bankSecretHex);
    writeFileAtomic(request.bankDir / kClientPublicKeyFile, keys.clientPublicHex);
    writeFileAtomic(request.bankDir / kCryptKeyFile, keys.cryptKeyHex);
    return keys;
}

}  // namespace lv::exchange::testing
