#pragma once
// Test helpers of the exchange: a program folder holding this build's crypto library and GOST
// library (the binding looks there), and one generated test key medium with the bank's keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/keys/document_protection.h"
#include "exchange/keys/greyfern_binding.h"
#include "exchange/keys/key_medium.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"

namespace lv::exchange::testing {

// A program folder; with both libraries unless told otherwise. The binding is pointed at it
// while the object lives, with the log going there too.
class ProgramFolder {
  public:
    explicit ProgramFolder(bool greyfern = true, bool vendor = true) {
        if (greyfern) copyFile(lv::test::greyfernLibraryPath(), dir_ / kGreyfernLibrary);
        if (vendor) copyFile(lv::test::gostcryptLibraryPath(), dir_ / kVendorLibrary);
        TGreyfern::SetProgramFolder(dir_.path());
    }
    ~ProgramFolder() { TGreyfern::SetProgramFolder({}); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    // Today's log, "" when nothing was logged.
    std::string log() const {
        const auto file = TGreyfern::LogFile();
        return std::filesystem::exists(file) ? readFile(file) : std::string();
    }

  private:
    TempDir dir_;
};

inline std::string bytesOfHex(const std::string& hex) {
    std::string b;
    EXPECT_EQ(TGreyfern::HexToBytes(hex, b), 0);
    return b;
}

// One key medium for the whole test run: the client's medium and the bank's keys.
struct SharedMedium {
    TempDir dir;
    TestKeyMediumRequest request;
    TestKeyMedium keys;
    SharedMedium() {
        request.mediumDir = dir / "medium";
        request.bankDir = dir / "bank";
        request.mailboxCode = "0042";
        request.keyNumber = 7;
        keys = makeTestKeyMedium(request);
    }
};

inline const SharedMedium& sharedMedium() {
    static const SharedMedium medium;
    return medium;
}

// The crypto parameters of the client sending, and of the client reading what the bank sent.
inline TCryptoRec clientSends() {
    const auto& k = sharedMedium().keys;
    return {k.cryptKeyHex, "2", "7", k.clientSecretHex, "Иванов Иван Иванович"};
}
inline TCryptoRec bankSends() {
    const auto& k = sharedMedium().keys;
    return {k.cryptKeyHex, "2", "1", k.bankSecretHex, "Банк"};
}
inline TCryptoRec clientReceives() {
    const auto& k = sharedMedium().keys;
    return {k.cryptKeyHex, "", "", k.bankPublicHex, ""};
}

// The bank reading what the shared medium's client signed with its key number 7.
inline BankKeys bankReads() {
    const auto& k = sharedMedium().keys;
    BankKeys keys;
    keys.CryptKeyHex = k.cryptKeyHex;
    keys.BankSecretHex = k.bankSecretHex;
    keys.SignerPublicHex = {{"7", k.clientPublicHex}};
    return keys;
}

// The program's key globals are 'keys' while the object lives, and what they were afterwards.
class KeyGlobalsScope {
  public:
    explicit KeyGlobalsScope(const KeyGlobals& keys) : saved_(keyGlobals()) { keyGlobals() = keys; }
    ~KeyGlobalsScope() { keyGlobals() = saved_; }
    KeyGlobalsScope(const KeyGlobalsScope&) = delete;
    KeyGlobalsScope& operator=(const KeyGlobalsScope&) = delete;

  private:
    KeyGlobals saved_;
};

}  // namespace lv::exchange::testing
