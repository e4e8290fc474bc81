/*
 * Builds and reads the protected card list. ProtectCardList walks the stages in order. It finds a
 * complete key medium, asking the caller for another folder while a file is missing, and checks
 * its manifest. It reads the card-list key through CardListKeyNumbers and draws a session key. It
 * zips the list in a TempDir work folder, assembles the body, and writes the encrypted body, the
 * wrapped session key and that key's length. UnprotectCardList takes the same file apart in
 * reverse, sharing the header layout, the zip encoding and the cipher helpers.
 */
#include "currency/cards/card_list_protect.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "currency/cards/card_cipher.h"
#include "exchange/keys/checksum_trailer.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCardKeyTableName = "key00012.dbf";
constexpr const char* kMediumManifestName = "Key.Sec";
// Only the row whose VIDKEY equals this value supplies the card-list numbers.
constexpr int kCardListKeyVariant = 1;
// The medium's key tables, key00001.dbf to key00012.dbf.
constexpr int kMediumKeyTables = 12;
// The name of the zip inside the private work folder.
constexpr const char* kCardListZipName = "list.zip";
constexpr const char* kCardListUnzippedName = "list";
// The inner zip names its entry as the header names the list and as the outer archives
// (SCard.z#z, the .M70 transport) name theirs: in windows-1251, without the UTF-8 flag.
constexpr ZipTextEncoding kCardListZipEncoding = ZipTextEncoding::Cp1251;

// For example, stage 3 gives "* Stage3 - Passed *".
std::string cardListStageMarker(int stage) {
    return "* Stage" + std::to_string(stage) + " - Passed *";
}

// The first file of the medium that the folder lacks, nullopt when it has them all.
std::optional<std::string> missingMediumFile(const fs::path& folder, const std::string& kodb) {
    // Names are checked in this order: kod<KODB>.dbf, the twelve key tables, then Key.Sec, 14
    // names in all. The first absent one is returned.
    std::vector<std::string> names{"kod" + kodb + ".dbf"};
    for (int i = 1; i <= kMediumKeyTables; ++i) {
        std::array<char, 16> name{};
        // %05d pads to five digits, so 1 gives key00001.dbf.
        std::snprintf(name.data(), name.size(), "key%05d.dbf", i);
        names.emplace_back(name.data());
    }
    names.emplace_back(kMediumManifestName);
    for (const auto& n : names) {
        // An empty folder reports the first name at once, so an unset key folder also leads to the
        // question.
        if (folder.empty() || !findExisting(folder, n)) return n;
    }
    return std::nullopt;
}

bool mediumManifestIntact(const fs::path& folder) {
    try {
        // Only a result of 1 counts as intact. Any other value, or any exception while reading,
        // reports damage.
        return exchange::CheckManifestFile(folder / kMediumManifestName) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

void removeCardListTarget(const fs::path& target) {
    std::error_code ec;
    // The error_code form keeps a missing target from throwing. This matters because the removal
    // runs on every failure, including those before anything was written.
    fs::remove(target, ec);
}

// The list zipped in 'work' and checked: its first entry is the list (letter case ignored) and
// reads back whole with a good CRC. Returns the zip's bytes.
SecretBytes zipCardList(const fs::path& listFile, const std::string& entryName,
                        const fs::path& work) {
    const fs::path zipPath = work / kCardListZipName;
    {
        // The writing archive lives in its own block, so it is committed and closed before the
        // file is opened again for reading.
        ZipArchive zip(zipPath, ZipArchive::Mode::Create, kCardListZipEncoding);
        zip.addFile(listFile, entryName);
        zip.commit();
    }
    ZipArchive zip(zipPath, ZipArchive::Mode::Read, kCardListZipEncoding);
    const auto entries = zip.entries();
    const auto found = zip.find(entryName);
    // The entry must both be found by name and be the first entry.
    if (entries.empty() || !found || found->index != entries.front().index)
        throw Error("в архиве нет файла " + entryName);
    // libzip compares the CRC once the entry is read to its end.
    SecretBytes check(zip.read(found->index));
    // A short read means the entry did not come back whole.
    if (check.size() != found->size) throw Error("файл в архиве поврежден");
    // The plain check copy is wiped at once; only the zip's bytes are kept.
    check.wipe();
    zip.discard();
    return SecretBytes(readFile(zipPath));
}

}  // namespace

// Rows are scanned in table order, and the first with VIDKEY 1 wins. Rows lacking the field or
// holding null there are skipped. A null Nm field counts as 0, while a missing one throws.
std::vector<std::int64_t> CardListKeyNumbers(const fs::path& keyFolder) {
    const auto file = findExisting(keyFolder, kCardKeyTableName);
    if (!file) throw Error(std::string("Нет файла ") + kCardKeyTableName);
    xbase::DbfTable t(file->string());
    t.setReadOnly(true);
    data::OpenForScope open(t);
    for (t.first(); !t.eof(); t.next()) {
        if (!t.hasField("VIDKEY") || t.isNull("VIDKEY")) continue;
        if (t.integer("VIDKEY") != kCardListKeyVariant) continue;
        std::vector<std::int64_t> values;
        values.reserve(kCardListKeyFields);
        for (std::size_t n = 1; n <= kCardListKeyFields; ++n) {
            const std::string field = "Nm" + std::to_string(n);
            if (!t.hasField(field)) throw Error("В таблице ключа 12 нет поля " + field);
            values.push_back(t.isNull(field) ? 0 : t.integer(field));
        }
        return values;
    }
    return {};
}

CardListProtectResult ProtectCardList(const CardListProtectInput& input) {
    CardListProtectResult r;
    // stagesPassed stays at the last stage passed when a later stage fails.
    auto passed = [&r](int stage) {
        r.stagesPassed = stage;
        r.progress = cardListStageMarker(stage);
    };
    // Every failure after the medium is found goes through here. The message replaces the marker,
    // and the target is removed.
    auto failed = [&r, &input](std::string message) {
        r.progress = std::move(message);
        removeCardListTarget(input.target);
        return r;
    };

    // 1. The medium: every file present, else the operator names another folder.
    fs::path folder = input.keyFolder;
    // The question repeats until the named folder holds every file. With no callback set, the
    // first missing file cancels.
    while (missingMediumFile(folder, input.kodb)) {
        std::optional<fs::path> answer;
        if (input.askKeyFolder) answer = input.askKeyFolder(folder);
        if (!answer) {
            r.cancelled = true;
            // A cancel carries no message and leaves stagesPassed at 0.
            r.progress.clear();
            removeCardListTarget(input.target);
            return r;
        }
        folder = *answer;
    }
    // The folder is recorded before the manifest check, so the caller learns it even when the
    // medium turns out damaged.
    r.keyFolder = folder;
    if (!mediumManifestIntact(folder)) return failed(kKeyMediumDamaged);
    passed(1);

    // 2. The card-list key.
    SecretBytes cardListKey;
    try {
        std::vector<std::int64_t> numbers = CardListKeyNumbers(folder);
        // An empty result means the table has no VIDKEY 1 row, which is reported apart from a read
        // error.
        if (numbers.empty()) return failed(kCardListKeyMissing);
        // The 180-byte key text is a temporary SecretBytes, wiped once its hash is taken.
        cardListKey = DeriveCardCipherKey(CardListKeyText(numbers).view());
        explicit_bzero(numbers.data(), numbers.size() * sizeof(std::int64_t));
    } catch (const std::exception& e) {
        return failed(std::string("Ошибка при чтении ключа 12, набор 1: ") + e.what() + "\n");
    }
    passed(2);

    // 3, 4. The random bytes and the session key made of them, in memory.
    SecretBytes sessionKeyText;
    try {
        sessionKeyText = NewSessionKeyText();
    } catch (const std::exception& e) {
        return failed(std::string("Ошибка при создании сеансового ключа: ") + e.what() + "\n");
    }
    // NewSessionKeyText both draws the random bytes and makes the key, so stages 3 and 4 pass
    // together.
    passed(3);
    passed(4);

    // This handler catches whatever the inner handlers do not, such as a failing name conversion
    // or body assembly.
    try {
        // 5. The zip, in a private folder that goes with this scope on every path.
        const std::string entryName = input.listFile.filename().string();
        // The name goes into the header and the zip in windows-1251: one the code page cannot
        // hold would reach the bank as another name, and the bank would refuse the list that we
        // reported as prepared.
        const std::string name1251 = fromUtf8(entryName, CodePage::Cp1251);
        // The name must survive the round trip to 1251 and back unchanged; a character outside the
        // code page comes back altered.
        if (toUtf8(name1251, CodePage::Cp1251) != entryName)
            return failed("Ошибка при упаковке списка: в имени файла " + entryName +
                          " есть знаки вне кодировки Windows-1251\n");
        SecretBytes zipBytes;
        {
            // The work folder's scope ends with this block, before the body is built; the early
            // return below leaves it the same way.
            TempDir work;
            try {
                zipBytes = zipCardList(input.listFile, entryName, work.path());
            } catch (const std::exception& e) {
                return failed(std::string("Ошибка при упаковке списка: ") + e.what() + "\n");
            }
        }
        passed(5);

        // 6. The body.
        const std::size_t offset = kCardListHeaderSize + name1251.size();
        // Keeps the offset plus the zip's size within u32. For example, the name "list.dbf" gives
        // an offset of 23 + 8 = 31, which allows a zip of at most UINT32_MAX - 31 bytes.
        if (zipBytes.size() > UINT32_MAX - offset)
            return failed("Ошибка при создании файла списка: список слишком велик\n");
        SecretBytes body;
        // Reserving the whole size keeps the appends from reallocating, so no old buffer of plain
        // bytes is freed unwiped.
        body.str().reserve(offset + zipBytes.size());
        body.str().append(kCardListTag);
        // The header is the 15-byte tag, then the zip's size, then the offset: 15 + 4 + 4 = 23,
        // which is kCardListHeaderSize.
        appendU32Le(body.str(), static_cast<std::uint32_t>(zipBytes.size()));
        appendU32Le(body.str(), static_cast<std::uint32_t>(offset));
        body.str() += name1251;
        body.str() += zipBytes.view();
        zipBytes.wipe();
        passed(6);

        // 7. The target: the body under the session key, the session key under the card-list
        // key, its length.
        try {
            // A temporary cipher, under the key derived from the session text, encrypts the body
            // in place.
            CardCipher(DeriveCardCipherKey(sessionKeyText.view()))
                .encrypt(body.data(), body.size());
            SecretBytes wrapped(sessionKeyText.view());
            // The session text is wiped as soon as its wrapped copy exists.
            sessionKeyText.wipe();
            CardCipher(cardListKey).encrypt(wrapped.data(), wrapped.size());
            cardListKey.wipe();
            // The body buffer, now holding only ciphertext, is moved into the output rather than
            // copied.
            std::string out = std::move(body.str());
            out += wrapped.view();
            // The trailing length is always 40, the session text's size.
            appendU32Le(out, static_cast<std::uint32_t>(wrapped.size()));
            writeFileAtomic(input.target, out);
        } catch (const std::exception& e) {
            return failed(std::string("Ошибка при шифровании списка: ") + e.what() + "\n");
        }
        // Stage 7 is marked only after the write has returned.
        passed(7);
    } catch (const std::exception& e) {
        return failed(std::string("Ошибка при обработке списка: ") + e.what() + "\n");
    }
    return r;
}

// The file is read from its end. The last four bytes give the wrapped key's length, which must be
// 40 and leave room for a header. For example, a 1000-byte file holds a 956-byte body before the
// 40 wrapped bytes.
CardListUnprotectResult UnprotectCardList(std::string_view bytes, const fs::path& keyFolder) {
    CardListUnprotectResult r;
    try {
        if (bytes.size() < 4 + kCardListHeaderSize) throw Error("файл слишком короткий");
        const std::uint32_t wrappedSize = readU32Le(bytes, bytes.size() - 4);
        if (wrappedSize != kSessionKeyTextSize ||
            wrappedSize > bytes.size() - 4 - kCardListHeaderSize)
            throw Error("неверная длина сеансового ключа: " + std::to_string(wrappedSize));
        const std::size_t bodySize = bytes.size() - 4 - wrappedSize;

        std::vector<std::int64_t> numbers = CardListKeyNumbers(keyFolder);
        if (numbers.empty()) throw Error(kCardListKeyMissing);
        const SecretBytes cardListKey = DeriveCardCipherKey(CardListKeyText(numbers).view());
        explicit_bzero(numbers.data(), numbers.size() * sizeof(std::int64_t));

        SecretBytes sessionKeyText(bytes.substr(bodySize, wrappedSize));
        CardCipher(cardListKey).decrypt(sessionKeyText.data(), sessionKeyText.size());
        // A wrong card-list key yields bytes outside 0-9 and A-F, and this check catches them
        // before the body is touched.
        for (const char c : sessionKeyText.view()) {
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                throw Error("сеансовый ключ не расшифрован: ключ 12 не тот");
        }
        SecretBytes body(bytes.substr(0, bodySize));
        CardCipher(DeriveCardCipherKey(sessionKeyText.view())).decrypt(body.data(), body.size());

        const std::string_view plain = body.view();
        if (plain.substr(0, kCardListTag.size()) != kCardListTag)
            throw Error("нет метки SantCardDBFFile");
        const std::uint32_t zipSize = readU32Le(plain, kCardListTag.size());
        const std::uint32_t offset = readU32Le(plain, kCardListTag.size() + 4);
        // The offset must cover the header and lie within the body, and the zip must fill the rest
        // exactly. For example, a 131-byte body with offset 31 must declare a 100-byte zip.
        if (offset < kCardListHeaderSize || offset > plain.size() ||
            zipSize != plain.size() - offset)
            throw Error("неверный заголовок: длина архива " + std::to_string(zipSize) +
                        ", смещение " + std::to_string(offset));
        // The name between the header and the zip is decoded from 1251 to UTF-8, and the zip entry
        // is then looked up by it.
        r.originalName = toUtf8(plain.substr(kCardListHeaderSize, offset - kCardListHeaderSize),
                                CodePage::Cp1251);

        TempDir work;
        const fs::path zipPath = work / kCardListZipName;
        // The zip goes to the work folder with mode 0600, and the plain body is wiped right after.
        writeFileAtomic(zipPath, plain.substr(offset), 0600);
        body.wipe();
        ZipArchive zip(zipPath, ZipArchive::Mode::Read, kCardListZipEncoding);
        const auto entries = zip.entries();
        const auto found = zip.find(r.originalName);
        // As when writing, the named entry must be the first one.
        if (entries.empty() || !found || found->index != entries.front().index)
            throw Error("в архиве нет файла " + r.originalName);
        const fs::path unzipped = work / kCardListUnzippedName;
        // Extraction uses a default-constructed ZipExtractLimit.
        zip.extract(found->index, unzipped, ZipExtractLimit{});
        r.listBytes = readFile(unzipped);
        r.ok = true;
    } catch (const std::exception& e) {
        // Any failure records the message and drops the list bytes; ok stays false.
        r.error = e.what();
        r.listBytes.clear();
    }
    return r;
}

}  // namespace lv::currency
