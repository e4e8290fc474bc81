#pragma once
// The key medium: the folder holding the operator's keys. The check finds which key system the
// medium holds (crypto mode), checks the medium's manifest Key.Sec and fills the key globals
// that every signing, encryption, decryption and test-key computation reads.
//
// Crypto modes (core/crypto_mode.h): NoKeys (exchange with the bank and card lists unavailable);
// KeyTables, the old key tables (key00001.dbf to key00011.dbf and Key.Sec); Gost, the GOST keys
// (BWriteP.key, CCryptoP.key and Key.Sec), which win when both sets are present. File names are
// found regardless of letter case.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/settings/crypto_mode.h"
#include "exchange/keys/document_protection.h"
#include "platform/base/prompt.h"

namespace lv::exchange {

// The key globals: written only by CheckKeyDiskette, read by the rest of the program.
struct KeyGlobals {
    std::string KeyDir;  // the medium's folder, ending in '/'; empty until one is chosen
    core::CryptoMode CryptoMode = core::CryptoMode::NoKeys;
    bool HasCardKeyTable = false;  // key00012.dbf present (mode 1)
    int KeyMinSum = -1;            // MINSUM of keyinfo.dbf
    int KeyMaxSum = -1;            // MAXSUM
    int KeyType = -1;              // KEYTYPE (0 or 2)
    int KeyNumber = -1;            // IDKLUCH
    std::string KeyOwner;          // OWNER
    std::string CryptKeyHex;       // text of CCryptoP.key
    std::string SignKeyHex;        // text of CWriteS.key
    std::string BankKeyHex;        // text of BWriteP.key

    KeyGlobals() = default;
    KeyGlobals(const KeyGlobals&) = default;
    KeyGlobals& operator=(const KeyGlobals&) = default;
    // A copy's key texts are wiped when it goes.
    ~KeyGlobals();

    // The crypto parameters of an outgoing file (the operator's secret key signs), and of a
    // file from the bank (the bank's public key checks).
    TCryptoRec sendingCryptoRec() const;
    TCryptoRec receivingCryptoRec() const;
};

// The process-wide key globals.
KeyGlobals& keyGlobals();

// The mailbox code of a client that has not registered yet.
inline constexpr const char* kUnregisteredMailbox = "1111";

// What a folder holds.
struct MediumContents {
    bool gostSet = false;       // BWriteP.key, CCryptoP.key, Key.Sec
    bool tableSet = false;      // key00001.dbf ... key00011.dbf, Key.Sec
    bool cardKeyTable = false;  // key00012.dbf
    bool mailboxFile = false;   // kod<KODB>.dbf
};
MediumContents inspectMedium(const std::filesystem::path& dir, std::string_view kodb);

// The folder as the dialog keeps it: a non-empty text gets a trailing '/'.
std::string normaliseKeyPath(std::string_view text);
// The dialog's test whether OK may be pressed: a complete key set, and for a registered client
// (KodB not "1111") also its mailbox file kod<KODB>.dbf.
bool mediumUsable(const std::string& keyPath, std::string_view kodb);
// The folder a stored PathKluch names, or "" when it names none here (the "A:\" of old settings).
std::string keyDirFromSetting(std::string_view pathKluch);

enum class KluchResult { Ok, Cancel, Ignore };

// What the check needs from around it.
struct KeyMediumServices {
    // The dialog, modal, with the folder preset; on Ok 'folder' is the normalised folder chosen.
    std::function<KluchResult(std::string& folder)> showDialog;
    // Stores the confirmed folder as [Config] PathKluch of the workspace settings.
    std::function<void(const std::string& keyDir)> savePathKluch;
};

// The key-medium check: true when the program may go on (keys accepted, or the operator chose
// to work without keys). Shows its own messages.
bool CheckKeyDiskette(KeyGlobals& globals, const KeyMediumServices& services, Prompt& prompt);

}  // namespace lv::exchange
