/*
 * Checks a key medium folder and loads the operator's keys into the process-wide KeyGlobals.
 * inspectMedium reports what a folder holds: a GOST set (the Key.Sec manifest with BWriteP.key and
 * CCryptoP.key), a table set (the manifest with key00001 to key00011.dbf), the twelfth card table
 * and the mailbox file kod<code>.dbf. CheckKeyDiskette runs the numbered steps in order: the
 * folder dialog, mode detection, the manifest check, the operator's record from keyinfo.dbf and,
 * in GOST mode only, the three key files read as hex text. The key texts are wiped before each
 * reload and when KeyGlobals is destroyed.
 */
#include "exchange/keys/key_medium.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "exchange/keys/checksum_trailer.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

namespace {

// Both key sets require this manifest.
constexpr const char* kManifest = "Key.Sec";

bool has(const std::filesystem::path& dir, std::string_view name) {
    return findExisting(dir, name).has_value();
}

// For 1 this gives key00001.dbf; the 12 characters and the terminator fit in the buffer.
std::string tableName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "key%05d.dbf", i);
    return buf;
}

void clearKeyTexts(KeyGlobals& g) {
    for (std::string* s : {&g.CryptKeyHex, &g.SignKeyHex, &g.BankKeyHex}) wipeText(*s);
}

// A missing file gives an empty text, not an error.
std::string readKeyFile(const std::filesystem::path& dir, std::string_view name) {
    const auto file = findExisting(dir, name);
    return file ? LoadFileToString(*file) : std::string();
}

// Step 4: the key set of the folder; the mode stays as it was when the folder holds neither.
void detectMode(KeyGlobals& g) {
    const MediumContents m = inspectMedium(g.KeyDir, {});
    // A folder holding both sets is taken as GOST; the card table flag changes only in table mode.
    if (m.gostSet) {
        g.CryptoMode = core::CryptoMode::Gost;
    } else if (m.tableSet) {
        g.CryptoMode = core::CryptoMode::KeyTables;
        g.HasCardKeyTable = m.cardKeyTable;
    }
}

// Keeps the chosen folder and saves it through the optional callback, if one is set.
void confirmFolder(KeyGlobals& g, const KeyMediumServices& s, const std::string& folder) {
    g.KeyDir = folder;
    if (s.savePathKluch) s.savePathKluch(folder);
}

void stop(Prompt& prompt, const std::string& text) {
    prompt.error("Ошибка", text);
}

}  // namespace

KeyGlobals::~KeyGlobals() {
    clearKeyTexts(*this);
}

// Key type and number are carried as decimal text.
TCryptoRec KeyGlobals::sendingCryptoRec() const {
    TCryptoRec r;
    r.CryptKey = CryptKeyHex;
    r.SignKeyType = std::to_string(KeyType);
    r.SignKeyNumber = std::to_string(KeyNumber);
    r.SignKey = SignKeyHex;
    r.SignKeyOwner = KeyOwner;
    return r;
}

// The receiving side checks with the bank's key in place of the operator's signature key.
TCryptoRec KeyGlobals::receivingCryptoRec() const {
    TCryptoRec r = sendingCryptoRec();
    r.SignKey = BankKeyHex;
    return r;
}

// One instance, built on first call; its destructor wipes the key texts at process exit.
KeyGlobals& keyGlobals() {
    static KeyGlobals globals;
    return globals;
}

MediumContents inspectMedium(const std::filesystem::path& dir, std::string_view kodb) {
    MediumContents m;
    // An empty folder reports nothing found.
    if (dir.empty()) return m;
    const bool manifest = has(dir, kManifest);
    m.gostSet = manifest && has(dir, "BWriteP.key") && has(dir, "CCryptoP.key");
    bool tables = manifest;
    // The loop stops at the first missing table: without key00004.dbf, tables 5 to 11 are never
    // looked at.
    for (int i = 1; tables && i <= 11; ++i) tables = has(dir, tableName(i));
    m.tableSet = tables;
    // Looked for whether or not a key set is present.
    m.cardKeyTable = has(dir, tableName(12));
    const std::string code = trimmed(kodb);
    // The code is trimmed first, so " 123 " looks for kod123.dbf; a blank code never finds a file.
    m.mailboxFile = !code.empty() && has(dir, "kod" + code + ".dbf");
    return m;
}

std::string normaliseKeyPath(std::string_view text) {
    std::string path(text);
    // "/mnt/keys" becomes "/mnt/keys/"; an empty path stays empty.
    if (!path.empty() && !path.ends_with('/')) path += '/';
    return path;
}

bool mediumUsable(const std::string& keyPath, std::string_view kodb) {
    if (keyPath.empty()) return false;
    const MediumContents m = inspectMedium(keyPath, kodb);
    const bool keys = m.gostSet || m.tableSet;
    // The unregistered mailbox needs only a key set; any other code also needs its mailbox file.
    return trimmed(kodb) == kUnregisteredMailbox ? keys : keys && m.mailboxFile;
}

std::string keyDirFromSetting(std::string_view pathKluch) {
    const std::string text = trimmed(pathKluch);
    // A blank or relative setting gives no key folder at all.
    if (text.empty() || !std::filesystem::path(text).is_absolute()) return {};
    return normaliseKeyPath(text);
}

bool CheckKeyDiskette(KeyGlobals& g, const KeyMediumServices& s, Prompt& prompt) {
    try {
        // 1 to 3: the dialog.
        std::string folder = g.KeyDir;
        // The dialog may change the folder through the reference.
        const KluchResult first = s.showDialog(folder);
        if (first == KluchResult::Ignore) {
            g.CryptoMode = core::CryptoMode::NoKeys;
            prompt.message({PromptIcon::Warning, "Внимание",
                            "Некоторые функции программы (\"Связь с банком\",\"САНТ-КАРТ\" ) "
                            "будут недоступны!",
                            PromptButton::Ok});
            return true;
        }
        if (first != KluchResult::Ok) return false;
        confirmFolder(g, s, folder);

        // 4, 5: the key set; a folder without one is asked for again, and the set of the folder
        // then chosen is detected as well, so that the program never runs on without keys.
        detectMode(g);
        // Only one more dialog is offered; anything but Ok there ends the check with false.
        if (g.CryptoMode == core::CryptoMode::NoKeys) {
            folder = g.KeyDir;
            if (s.showDialog(folder) != KluchResult::Ok) return false;
            confirmFolder(g, s, folder);
            detectMode(g);
        }

        // 6: the manifest.
        const auto manifest = findExisting(g.KeyDir, kManifest);
        // A missing manifest fails like a bad one; the check must return exactly 1.
        if (!manifest || CheckManifestFile(*manifest) != 1) {
            stop(prompt, "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!");
            return false;
        }

        // 7, 8: the operator's key.
        clearKeyTexts(g);
        if (const auto info = findExisting(g.KeyDir, "keyinfo.dbf")) {
            xbase::DbfTable table(info->string());
            table.setReadOnly(true);
            table.open();
            table.first();
            // An empty table gives -1 and is refused along with every key type except 0 and 2;
            // without keyinfo.dbf the earlier record values stay.
            const auto keyType = table.isEmpty() ? -1 : table.integer("KEYTYPE");
            if (keyType != 0 && keyType != 2) {
                table.close();
                stop(prompt,
                     "Носитель не содержит ключей оператора!!!\nДальнейшее выполнение НЕ "
                     "ВОЗМОЖНО!!!");
                return false;
            }
            g.KeyMinSum = static_cast<int>(table.integer("MINSUM"));
            g.KeyMaxSum = static_cast<int>(table.integer("MAXSUM"));
            g.KeyType = static_cast<int>(keyType);
            g.KeyNumber = static_cast<int>(table.integer("IDKLUCH"));
            g.KeyOwner = trimmedRight(table.text("OWNER"));
            table.close();
        }

        // 9: the key texts, as they stand.
        if (g.CryptoMode == core::CryptoMode::Gost) {
            // From here on the process holds the keys: no core file of it may be written.
            keepSecretsOutOfCoreDumps();
            g.CryptKeyHex = readKeyFile(g.KeyDir, "CCryptoP.key");
            g.SignKeyHex = readKeyFile(g.KeyDir, "CWriteS.key");
            g.BankKeyHex = readKeyFile(g.KeyDir, "BWriteP.key");
        }
        return true;
    } catch (const Error& e) {
        stop(prompt, std::string("Ошибка проверки ключей: ") + e.what());
        return false;
    }
}

}  // namespace lv::exchange
