#pragma once
// Fixed reference data of ruble payment orders: the standard rows of the three budget
// directories (payment basis SPROSNOV, payment type SPRTIP, payer status SPRSTAT), added at every
// start when missing, and the names of the document kinds written in KODDOK.

#include <string>
#include <string_view>
#include <vector>

#include "core/storage/data_module.h"
#include "platform/data/dataset.h"

namespace lv::rubdocs {

struct DirectoryRow {
    const char* kod;
    const char* text;
};

// The standard rows of "SPROSNOV.DBF", "SPRTIP.DBF" or "SPRSTAT.DBF" (letter case of the name
// ignored) in the order they are added; empty for any other name.
const std::vector<DirectoryRow>& DefaultDirectoryRows(std::string_view tableName);

// Appends a row KOD = kod, TEXT = text to the open directory unless a row with that KOD exists
// (searched from the first row, letter case and trailing blanks ignored). An error of the append
// is raised again as "Ошибка добавления данных в <tableName>: <message>".
void AddDirectoryRow(data::Dataset& table, std::string_view tableName, std::string_view kod,
                     std::string_view text);

// Adds the missing standard rows of the named directory to `table`, which it opens and closes in
// every case. A row whose code exists keeps its text, and rows of the user's own stay. Any error
// is raised as "Ошибка при анализе данных: \n<message>". Any other name does nothing.
void FillDefaultDirectoryRows(data::Dataset& table, std::string_view tableName);

// The three directories that get standard rows.
struct BudgetDirectories {
    data::Dataset& sprOsnov;  // "SPROSNOV.DBF", payment basis
    data::Dataset& sprTip;    // "SPRTIP.DBF", payment types
    data::Dataset& sprStat;   // "SPRSTAT.DBF", payer statuses

    // The data module's datasets DSprOsnov, DSprTip, DSprStat.
    static BudgetDirectories of(core::TDM& dm);
};
// The same on the dataset of the named directory among `dirs`: the start-up's step for the
// directory rows. Any other name does nothing.
void FillDefaultDirectoryRows(const BudgetDirectories& dirs, const std::string& tableName);

// The name of a document kind: "01" "Платежное поручение", "02" "Платежное требование", ...,
// "17" "Банковский ордер"; any other code "Платежное поручение".
std::string DocKindName(std::string_view kodDok);

}  // namespace lv::rubdocs
