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

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
    bool ok() const { return stagesPassed == 7; }
};

// Writes input.target, or leaves no target behind.
CardListProtectResult ProtectCardList(const CardListProtectInput& input);

}  // namespace lv::currency
