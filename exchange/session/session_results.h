#pragma once
// What the end of an exchange session makes of each prepared file, and the session's outcome.
//
// The transports remove from the outgoing folder every file they delivered, so a prepared file
// that is still there afterwards was not sent: its row in the summary window turns red with the
// message of its kind, the session counts as having errors and the file is deleted (the next
// session builds it again). A file that went gets the update of its kind, a green row and a
// place in the sent counter. Kinds are told apart by the extension, letter case ignored.

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::exchange {

enum class SentFileKind {
    RubleOrders,       // .M01, .Z01: SPRMAIN.NPACH + 1, marked DOK rows sent, journal
    CurrencyOrders,    // .M90, .Z90: the same on CURDOC with the currency journal header
    CurrencyFreeDocs,  // .M91: marked CURFILES rows of the NPPFOR in the name sent
    FreeDocs,          // .M81: the same on FREEDOCSTOBANK
    ArchiveRequests,   // .M11: QUERYDOC rows with STATUS 0 sent
    Letter,            // .M07: the letter of the same name in Doc/ deleted
    CardLists,         // .M70: the card-list archive moved into ASCard.z#z
    Identification,    // .MSN: nothing to update
    Other,             // not prepared by a session: left alone
};

SentFileKind sentFileKind(std::string_view fileName);

enum class SentRowState { Unchanged, Good, Bad };

struct SentFileResult {
    SentRowState row = SentRowState::Unchanged;
    // The red text of a file that did not go; empty otherwise.
    std::string_view message;
    // The update to make: only for a file that went, and never for Other.
    bool update = false;
    // The file goes into the sent counter.
    bool counted = false;
    // The session had errors (a file did not go).
    bool exchangeError = false;
    // The file is deleted from the outgoing folder.
    bool deleteFile = false;
};

// The result for one prepared file: 'stillPresent' tells whether it is still in the outgoing
// folder after the transfer (or after the operator declined it).
SentFileResult sentFileResult(std::string_view fileName, bool stillPresent);

// The label of a file's row in the list of files to send: "Файл с платежками", "Текстовый
// документ <name>", ...; the name alone for a kind not prepared by a session.
std::string toSendRowLabel(std::string_view fileName);

// The message of a file of this kind that did not go; empty for Other.
std::string_view notSentMessage(SentFileKind kind);

// The confirmation asked before the transfer: "%d платежных \r\nдокумента(ов)\r\nдля
// передачи.\r\nБудем отправлять?". Ruble and currency orders are both counted, so an operator
// sending both sees how many orders leave.
std::string confirmationText(int rubleOrders, int currencyOrders);

// "Передано файлов: %d (из %d)".
std::string sentCounterText(int sent, int total);

enum class SessionOutcome { Errors, IncompleteReception, Success };

// Errors win over an incomplete reception, which wins over success.
SessionOutcome sessionOutcome(bool exchangeErrors, bool receptionIncomplete);

// Whether the mail program left its mark of an incomplete reception (BadWaZoo.*, any case) in
// the incoming folder.
bool receptionIncomplete(const std::filesystem::path& incomingDir);

// The text of the one outcome label shown at the end.
std::string_view outcomeText(SessionOutcome outcome);

}  // namespace lv::exchange
