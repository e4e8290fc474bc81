#pragma once
// Writing the documents of a period into the accounting program's client-bank exchange file.

#include <filesystem>
#include <string>

#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "rubdocs/exchange1c_load.h"

namespace lv::rubdocs::ex1c {

// The four ruble document tables the export reads: credit documents from the bank's two tables,
// debit documents from the two tables of documents to the bank.
struct ExportTables {
    data::Dataset& abdok;
    data::Dataset& bankdok;
    data::Dataset& dok;
    data::Dataset& adok;
};

struct ExportRequest {
    std::filesystem::path file;        // as typed, double quotes not yet removed
    std::filesystem::path programDir;  // a name without a folder goes to Exchange1C here
    std::filesystem::path dataRoot;
    std::string account;  // the client's account: the credit filter
    Date start;           // the period, both ends included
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

// Writes the exchange file. Throws lv::Error with the message to show on failure; the previous
// export file is then kept.
ExportResult ExportExchangeFile(const ExportRequest& request, ExportTables& tables,
                                const Progress& progress = {});

// "Выгружено  N  платёжных документов".
std::string ExportResultText(int count);

}  // namespace lv::rubdocs::ex1c
