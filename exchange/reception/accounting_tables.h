#pragma once
// The tables of the outside accounting program that the exchange writes into when they are
// configured (Bases/Import.ini): ImportOut, where the bank's verdict on each exported document is
// written back, and ImportIn, which receives the documents from the bank. Both belong to the
// other program: their rows are written by position (the order below), and only the search and
// verdict fields are found by name. A missing table is created with the layout below.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/money.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

// The layout a missing table is created with: the 31 document fields of the import result line,
// then RezObr (the verdict text) and KodRez (the state character).
std::vector<std::string> accountingTableFields();

// Creates the table at 'path' when no file of that name exists (letter case ignored).
void createAccountingTableWhenMissing(const std::string& path);

// The ImportOut row of the document (NPP, DATFOR, SUMDOK, NSCHPOL of its DOK row, searched from
// the first row) gets RezObr and KodRez; nothing happens when there is no such row. 'dok' stands
// on the document, 'importOut' is open.
void WriteBackVerdict(data::Dataset& importOut, const data::Dataset& dok, std::string_view rezObr,
                      std::string_view kodRez);

// The verdict texts: "Проведен", and "Отказ(<code>): " followed by the reasons of the code's row
// in OTKAZ (each appended only while the ones before it are present), or by
// "Неизвестный тип отказа" when the code is not there. 'otkaz' is open.
inline constexpr const char* kExecutedVerdict = "Проведен";
std::string RefusalVerdict(data::Dataset& otkaz, std::string_view code);

// Appends the ImportIn row of a BANKDOK row: the 31 values by position with the amount signed
// (see bankDocumentAmount), then "Документ из банка".
void AppendImportInRow(data::Dataset& importIn, const data::Dataset& bankDok,
                       std::string_view ownAccount, std::string_view ownBic);

// The amount of a document from the bank as the accounting program books it: negative when the
// payee is the client (payee account and payee BIC equal to its own), positive otherwise.
Money bankDocumentAmount(Money sum, std::string_view payeeAccount, std::string_view payeeBic,
                         std::string_view ownAccount, std::string_view ownBic);

}  // namespace lv::exchange
