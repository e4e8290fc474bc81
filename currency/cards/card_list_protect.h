#pragma once
// The protected card list of the key-table crypto mode: a salary-card crediting list packed,
// zipped and encrypted under a fresh session key, the session key itself encrypted under the
// card-list key that the key medium's tables give, as the bank unpacks it.
//
// Stages, in order; each runs only when the one before passed, and the progress text holds the
// marker of the last one passed ("* Stage1 - Passed *" ...) or the failing stage's message:
//   1 the key medium is complete and its manifest is intact;
//   2 the card-list key from the medium;
//   3 the random bytes the session key is made from;
//   4 the session key;
//   5 the list zipped, and the zip checked;
//   6 the body (header, name, zip);
//   7 the encrypted target written.
// Adding the target to the archive of lists waiting to be sent (stage 8) is the caller's.
//
// No random bytes, key or plain body ever reaches a shared folder: they stay in memory or in a
// private folder removed on every path, and the keys are wiped after use.
//
// The protected file: the body encrypted whole under the session key, then the session key text
// encrypted under the card-list key, then that text's length (u32 little-endian). The body: the
// tag "SantCardDBFFile", the zip's size and the zip's offset in the body (u32 little-endian
// each; the offset is 23 + the name's length), the list's file name in code page 1251, the zip
// holding the list. The cipher, the keys and their representations: currency/cards/card_cipher.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::currency {

struct CardListProtectInput {
    std::filesystem::path keyFolder;  // the key medium's folder
    std::string kodb;                 // SPRMAIN.KODB, naming "kod" + KODB + ".dbf"
    std::filesystem::path listFile;   // the checked list (a DBF table)
    std::filesystem::path target;     // the protected file to write (its folder exists)
    // Asked when the key folder lacks a file of the medium: the folder to use instead, nullopt to
    // cancel (the preparation then ends without a message).
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& proposed)>
        askKeyFolder;
};

struct CardListProtectResult {
    int stagesPassed = 0;    // 7 when the target was written
    bool cancelled = false;  // the key folder question was cancelled
    std::string progress;    // the last stage's marker, or the failure's message
    // The folder the medium was read from: the configured one, or the one the operator named.
    std::filesystem::path keyFolder;
    bool ok() const { return stagesPassed == 7; }
};

// Writes input.target, or leaves no target behind.
CardListProtectResult ProtectCardList(const CardListProtectInput& input);

inline constexpr std::string_view kCardListTag = "SantCardDBFFile";
inline constexpr std::size_t kCardListHeaderSize = 23;  // the tag and two lengths

inline constexpr const char* kKeyMediumDamaged =
    "Ключи ИСКАЖЕНЫ!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!\n";
inline constexpr const char* kCardListKeyMissing = "Не найден Ключ 12, Набор 1!\n";

// The numbers Nm1..Nm120 of the row of key00012.dbf (name in any letter case) in 'keyFolder'
// whose VIDKEY is 1; empty when the table has no such row. Throws lv::Error when the table
// cannot be read or the row lacks a field.
std::vector<std::int64_t> CardListKeyNumbers(const std::filesystem::path& keyFolder);

// The bank's reading of a protected list.
struct CardListUnprotectResult {
    bool ok = false;
    std::string error;         // why it could not be read; empty when ok
    std::string originalName;  // the list's file name as the body names it (UTF-8)
    std::string listBytes;     // the list file
};

// Unpacks a protected list with the card-list key of the client's key tables in 'keyFolder'
// (the bank's copy of them): the session key, the body, its header, the zip and its only list.
CardListUnprotectResult UnprotectCardList(std::string_view protectedBytes,
                                          const std::filesystem::path& keyFolder);

}  // namespace lv::currency
