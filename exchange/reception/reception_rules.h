#pragma once
// The rules of the reception of the bank's files that need no table and no window: which files
// of the incoming folder belong to the client, what kind each one is, the date and the stored
// name of a text document, the counters of the stored text documents, and where an answer goes
// by the document type it answers.
//
// Incoming names: <KODB>????.k?? (the mailbox code, four characters, ".k" and two characters of
// kind); the kind is compared in upper case. For text documents the first two of the four
// characters are the day of the month of the document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace lv::exchange {

enum class ReceivedKind {
    BankDocuments,  // 01: ruble payment documents from the bank
    Confirmation,   // 03
    Refusal,        // 04
    FreeDocs,       // 83: free-form documents from the bank
    CurrencyDocs,   // 93: currency-control documents from the bank
    PrintForm,      // 0P: a new print form of the payment order
    StatementZip,   // 05
    StatementText,  // 06
    LetterText,     // 07
    LetterZip,      // 08
    ReceiptText,    // 16, 17
    ReceiptZip,     // 18
    Unknown,
};

// True when 'fileName' is <kodb>????.k?? (the mailbox code compared exactly, ".k" in any case).
bool isOwnReceivedFile(std::string_view fileName, std::string_view kodb);
// The kind of an own file by the two characters after ".k" (upper-cased).
ReceivedKind receivedKind(std::string_view fileName);

// Row caption and status text of the kinds that are not text documents; the status of an
// unknown kind is empty.
std::string kindCaption(ReceivedKind kind, std::string_view fileName);
std::string kindStatus(ReceivedKind kind);

bool isTextDocumentKind(ReceivedKind kind);
// Text documents stored as rich text from a zip archive (05, 08, 18).
bool isZippedTextKind(ReceivedKind kind);

// The three families of text documents, by the letter of their stored names.
enum class TextDocFamily { Statement, Letter, Receipt };
TextDocFamily textDocFamily(ReceivedKind kind);
char familyLetter(TextDocFamily family);  // 'V', 'P', 'K'
// The [Config] keys of the family: "CountV" and "ShowV" for statements, and so on.
std::string counterKey(TextDocFamily family);
std::string showKey(TextDocFamily family);

// The date of a text document: the year and month of the file's modification date with the day
// given by characters 5 and 6 of the name; when that date is invalid or later than the file's
// date, the same day one month earlier; when the day is not a number or that date is invalid
// too, 'today'.
Date textDocumentDate(std::string_view fileName, Date fileDate, Date today);

// The number after 'last' (the value of CountV, CountK or CountP): one more, 0 after 999; a
// value outside -1..999 also starts again at 0.
int nextTextDocCounter(int last);

// The stored name: the letter, the counter "%.3d", day and month of the date, and ".txt" or
// ".rtf" ("V0050503.txt").
std::string textDocName(TextDocFamily family, int counter, Date date, bool rich);

// Where an answer is applied, by the answered document type (AnswerToMaket, any letter case,
// blanks around it ignored): the register that sent a document of that type, and no other.
//   - "EDK01" ruble orders (DOK), "EDKV13" currency orders (CURDOC);
//   - "INKASSTOBANK", or a tag that a row of FREEDOCSTOBANK or a loaded plug-in carries (the
//     free-form documents go out under the plug-in's tag): FREEDOCSTOBANK;
//   - a currency-control document's code (EDKV01 to EDKV12, EDKV14, EDKV15, the attached files
//     EDKV31 to EDKV34), or a code a row of CURFILES carries: CURFILES;
//   - anything else answers nothing this client sent: nullopt, and the answer is refused.
enum class AnswerTarget { Dok, CurDoc, FreeDocsToBank, CurFiles };
struct AnswerRouting {
    std::vector<std::string> freeDocTags;  // MAKET of FREEDOCSTOBANK's rows, the plug-ins' tags
    std::vector<std::string> curFileTags;  // MAKET of CURFILES's rows
};
std::optional<AnswerTarget> answerTarget(std::string_view answerToMaket,
                                         const AnswerRouting& routing = {});

// Mode-1 answer tables: the end row of a refusal table and the first row of a confirmation.
inline constexpr long kRefusalEndRow = 44444;
inline constexpr long kConfirmationRow = 99999;
// The bank-document table's end row (Npp).
inline constexpr long kBankDocumentsEndRow = 99999;

// The packet named by a mode-1 confirmation's Info1: the number in characters 1 and 2 and the
// date (dd.mm.yyyy, blanks around it ignored) in characters 3 to 12. nullopt when either does
// not read.
struct ConfirmedPacket {
    long packetNo = 0;
    Date sendingDate;
};
std::optional<ConfirmedPacket> confirmedPacketOfInfo(std::string_view info1);

// "Ошибка расшифровки файла - " followed by a reader's message without its leading line
// breaks: what every handler of a received file reports when the file does not open.
std::string decryptError(std::string_view readerText);

}  // namespace lv::exchange
