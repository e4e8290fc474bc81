#pragma once
// The reception of the bank's files: everything the bank sent lies in Priem/ (put there by the
// modem mail program or the FTP session), and ProcessReceivedFiles turns it into data, with the
// summary window showing one row per file.
//
// Order: requisites changes (the registration hook), the bank directory updates (*.k91, then
// *.k99), then every file of the client's mailbox (<KODB>????.k??, by name) dispatched by its
// kind (reception_rules.h). Files of other mailboxes are counted and left alone; the kinds 90,
// 91 and 99 belong to the handlers that ran before and are left for them.
//
// What becomes of a received file: deleted once its handling succeeded; moved into ErrorFiles/
// with a line in Log/Priem.log when it failed or its kind is unknown, so that nothing the bank
// sent is lost and the file can be looked at or applied again. One file's failure never stops
// the reception: whatever a step raises (the requisites change included) is shown on its row and
// the other files are handled all the same.
//
// Trust: in mode 2 (GOST keys) only a transport file whose signature by the bank's key holds
// changes anything; a file that is not one is refused whatever its kind. In mode 1 (key tables)
// a file that is not XML is decoded by the external coder first (the kinds 05, 08 and 18 too,
// whose archive is the decoded file).
//
// Text documents (statements, letters, receipts) are stored in Doc/TextDocs.z#z under the names
// of textDocName, with the document date as their date. No received document ever replaces a
// stored one: the file is decrypted and unpacked in a private folder first, and only a good
// document takes a number: the next one after the counter (CountV, CountK, CountP of [Config]
// in LVMain.ini, wrapping from 999 to 0) whose name is neither in the archive nor in Doc/; its
// file in Doc/ is created exclusively, and the counter is written back once it is stored. When
// all 1000 names of the family and day are in use the file is refused. A zipped document is
// unpacked under a bound of size and ratio checked as it is written. A print form (kind 0P) must be
// a report template this program reads: anything else is refused and the form in use stays.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/settings/crypto_mode.h"
#include "core/settings/directory_layout.h"
#include "exchange/interfaces/session_summary.h"
#include "exchange/keys/document_protection.h"
#include "exchange/reception/bank_answers.h"
#include "exchange/reception/bank_documents.h"
#include "exchange/reception/reception_log.h"
#include "platform/base/date.h"

namespace lv::exchange {

inline constexpr const char* kTextDocsArchive = "TextDocs.z#z";

struct ReceptionContext {
    ReceptionContext(const core::DirectoryLayout& layout_, SessionSummary& summary_,
                     AnswerTables answers_, BankDocumentTables bankDocuments_,
                     data::Register& freeDocsFromBank_, data::Register& curFromBank_,
                     xbase::DbfTable& bank_, FreeDocServices freeDocs_)
        : layout(layout_),
          summary(summary_),
          answers(answers_),
          bankDocuments(bankDocuments_),
          freeDocsFromBank(freeDocsFromBank_),
          curFromBank(curFromBank_),
          bank(bank_),
          freeDocs(std::move(freeDocs_)) {}

    const core::DirectoryLayout& layout;
    SessionSummary& summary;
    AnswerTables answers;
    BankDocumentTables bankDocuments;
    data::Register& freeDocsFromBank;
    data::Register& curFromBank;
    xbase::DbfTable& bank;  // the bank directory, for its updates
    FreeDocServices freeDocs;
    // Key tables: files pass the external coder; any other mode: signed files only.
    core::CryptoMode cryptoMode = core::CryptoMode::Gost;
    TCryptoRec keys;  // receiving: the shared key and the bank's public key
    // The external coder, decode direction (mode 1).
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& target)>
        decode;
    // Requisites changes from the bank (ProcessRegistrationFiles); empty: none. A file it cannot
    // apply it keeps aside itself (raising ReceivedFileKeptAside); the reception adds the red row
    // "Обновление реквизитов" with the message, and goes on.
    std::function<void()> processRegistrationFiles;
    // Opens the stored text document (its name in TextDocs.z#z) alone in the viewer, when the
    // family's Show switch is on.
    std::function<void(const std::string& storedName)> showTextDoc;
    // Opens the list of payment documents from the bank ([Config] ShowPl = 1).
    std::function<void()> showBankDocuments;
    // Asks the user whether to apply a bank directory update (the question's whole text); true
    // applies it. Empty: nobody to ask, so in GOST mode no update is applied.
    std::function<bool(const std::string& question)> confirmBankUpdate;
    std::function<Date()> today = Date::today;
    std::function<DateTime()> now = DateTime::now;
    // Set when a file of an unknown kind was found.
    bool exchangeErrors = false;
};

void ProcessReceivedFiles(ReceptionContext& ctx);

// Decrypts the text document held in the transport file Source into Target. False with ErrText
// ("Ошибка расшифровки файла - " + the reader's text); Target is not written then.
bool DecryptTextDocument(const std::filesystem::path& Source, const std::filesystem::path& Target,
                         const TCryptoRec& keys, std::string& ErrText);

// Sets the file's modification time; 0 on success, the system's error number otherwise.
int SetFileDateTime(const std::filesystem::path& FileName, const DateTime& when);

}  // namespace lv::exchange
