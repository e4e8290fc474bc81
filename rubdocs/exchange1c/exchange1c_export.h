#pragma once
// Writing the documents of a period into the accounting program's client-bank exchange file.
//
// The file is what the accounting program reads byte for byte: Windows-1251 text, CR LF after
// every line (the last one too), the header, the account section with the period's totals, one
// section of 50 lines per document (credit documents first), "КонецФайла". Dates are dd.mm.yyyy,
// times hh:mm:ss, amounts have "." as the decimal point whatever the locale and are written in
// their shortest form ("1500.5", "1500"); a total that is not above zero stays "0.00".
//
// Which documents: credit ones from ABDOK, then BANKDOK (the bank's operation date DATOT in the
// period, the payee account NSCHPOL equal to the client's account, blanks around either
// ignored); debit ones from DOK, then ADOK (the document date DATFOR in the period, any payer
// account). A document is written once per export: its key (NPP, DATOT, NSCHPL, NSCHPOL, MFOPL,
// MFOPOL, SUMDOK, compared field by field as typed values) is remembered, and a row whose key
// was seen before is passed over, so a row and its archive copy, or a payment between two of the
// client's accounts, appear once, from the table visited first. A DOK row refused by the bank
// (state "4") or found bad (state "6") is not written, but its key is remembered all the same,
// so that its archive twin stays out too.
//
// Character fields are written without their trailing blanks. A text kept in several fields
// (names, bank names, the purpose) is joined by the rule the payment order uses everywhere: a
// piece followed by another is padded to its field's width, so a blank at a cut survives.
//
// Amounts stay whole kopecks from the table to the file; the totals are sums of integers.
//
// Replacing the file: the new export is written to a private temporary file in the target
// folder, flushed, and renamed over the old export. Any failure leaves the previous export as it
// was and no temporary file behind.
//
// The header holds the totals before the documents: a first pass over the tables counts them, a
// second writes the documents straight into the file. Should the documents change in between
// (another operator at work) so that the second pass comes to other totals, the file is written
// again with those; after three such attempts the export fails.

#include <filesystem>
#include <string>

#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "rubdocs/exchange1c/exchange1c_load.h"

namespace lv::rubdocs::ex1c {

// The four ruble document tables the export reads: credit documents from the bank's two tables,
// debit documents from the two tables of documents to the bank. Each is opened for the export
// when closed, and closed again after it.
struct ExportTables {
    data::Dataset& abdok;
    data::Dataset& bankdok;
    data::Dataset& dok;
    data::Dataset& adok;
};

struct ExportRequest {
    std::filesystem::path file;        // as typed, double quotes not yet removed
    std::filesystem::path programDir;  // a name without a folder goes to Exchange1C here
    std::filesystem::path dataRoot;    // not used: the temporary file goes beside the export
    std::string account;               // the client's account: the credit filter
    Date start;                        // the period, both ends included
    Date end;
    bool credit = true;
    bool debit = true;
    std::string openingBalance = "0.00";  // already with "." as the decimal point
    std::string senderTitle;              // the application title
    bool needSrokPlt = false;             // the payment-term setting is on
    DateTime now;                         // the creation date and time written in the header
};

struct ExportResult {
    std::filesystem::path file;  // the file written (shown in the window's edit)
    int count = 0;
};

// The export file a typed name stands for: double quotes removed; an empty name is
// "Export.txt", and so is the file part of a name that ends in a folder separator; a name
// without a folder goes into the folder Exchange1C beside the program (found without regard to
// letter case when it exists). Nothing is created.
std::filesystem::path ExportFilePath(const std::filesystem::path& typed,
                                     const std::filesystem::path& programDir);

// Writes the exchange file. The folder of the file is created when missing. With neither
// `credit` nor `debit` nothing is written and the count is 0. `progress` hears the rows walked
// of the rows of the tables the export reads.
//
// Throws lv::Error whose text is the whole message to show: "Ошибка выгрузки данных: " + the
// cause, where the cause is "Нет доступа к файлу " + the export file's name when the file or its
// folder cannot be written, "Не могу выгрузить ABDOK" / "BANKDOK" / "DOK.DBF" / "ADOK.DBF" when
// a row of that table cannot be read into its section, the table's own error when a table
// cannot be opened or walked, or "Документы изменились во время выгрузки" when the documents
// kept changing under the export. The previous export file is then kept.
ExportResult ExportExchangeFile(const ExportRequest& request, ExportTables& tables,
                                const Progress& progress = {});

// "Выгружено  N  платёжных документов".
std::string ExportResultText(int count);

}  // namespace lv::rubdocs::ex1c
