/*
 * Writes into the outside accounting program's DBF tables. kDocumentFields, each entry starting
 * with a field name before the first ';', sets both the layout createAccountingTableWhenMissing
 * creates and the positions AppendImportInRow fills in ImportIn. The created layout adds the two
 * verdict fields after the 31 document fields. WriteBackVerdict finds an ImportOut row by four key
 * fields of a DOK row and writes a verdict text and code there. bankDocumentAmount sets the sign
 * of the amounts copied into ImportIn.
 */
#include "exchange/reception/accounting_tables.h"

#include <array>
#include <filesystem>

#include "core/documents/dataset_search.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

namespace {

// The document fields in the order the accounting program reads them; the amount is the third.
constexpr std::array<std::string_view, 31> kDocumentFields = {
    "NPP;N;6;0",     "DATFOR;D;8;0",   "SUMDOK;N;15;2",    "NSCHPL;C;20;0",  "NSCHPOL;C;20;0",
    "MFOPL;C;9;0",   "MFOPOL;C;9;0",   "PLAT1;C;35;0",     "PLAT2;C;125;0",  "INNPL;C;12;0",
    "BANKPL;C;35;0", "BANKPL1;C;35;0", "KSRPL;C;20;0",     "GORPL;C;35;0",   "REGIONPL;C;35;0",
    "POL1;C;35;0",   "POL2;C;125;0",   "INNPOL;C;12;0",    "BANKPOL;C;35;0", "BANKPOL1;C;35;0",
    "KSRPOL;C;20;0", "GORPOL;C;35;0",  "REGIONPOL;C;35;0", "INFO1;C;63;0",   "INFO2;C;63;0",
    "INFO3;C;63;0",  "INFO4;C;63;0",   "KODPL;C;3;0",      "KODDOK;C;2;0",   "OCHPL;C;1;0",
    "SROKPL;D;8;0",
};

// "SUMDOK;N;15;2" gives "SUMDOK"; without a ';' find returns npos and the whole text is kept.
std::string_view fieldName(std::string_view field) {
    return field.substr(0, field.find(';'));
}

}  // namespace

std::vector<std::string> accountingTableFields() {
    std::vector<std::string> out(kDocumentFields.begin(), kDocumentFields.end());
    out.emplace_back("REZOBR;C;254;0");
    out.emplace_back("KODREZ;C;1;0");
    return out;
}

void createAccountingTableWhenMissing(const std::string& path) {
    const std::filesystem::path p(path);
    // An existing file is kept whatever its layout; only a missing one is created.
    if (findExisting(p.parent_path(), p.filename().string())) return;
    xbase::DbfTable::create(path, accountingTableFields());
}

void WriteBackVerdict(data::Dataset& importOut, const data::Dataset& dok, std::string_view rezObr,
                      std::string_view kodRez) {
    const std::vector<data::Value> key = {dok.value("NPP"), dok.value("DATFOR"),
                                          dok.value("SUMDOK"), dok.value("NSCHPOL")};
    if (!core::SearchRecord(importOut, "NPP;DATFOR;SUMDOK;NSCHPOL", key, core::kSearchFromFirst)) {
        return;
    }
    // The row the search stopped on is edited in place; when nothing matched, importOut is left
    // untouched.
    importOut.edit();
    importOut.setText("REZOBR", std::string(rezObr));
    importOut.setText("KODREZ", std::string(kodRez));
    importOut.post();
}

std::string RefusalVerdict(data::Dataset& otkaz, std::string_view code) {
    std::string text = "Отказ(" + std::string(code) + "): ";
    if (!core::SearchRecord(otkaz, "KODOTK", data::Value::text(std::string(code)),
                            core::kSearchFromFirst | core::kSearchIgnoreCase)) {
        return text + "Неизвестный тип отказа";
    }
    std::string reasons;
    // Reasons are joined by single spaces and stop at the first empty or absent field. For
    // example, REASON1 "A", REASON2 empty and REASON3 "C" give "Отказ(X): A".
    for (const char* field : {"REASON1", "REASON2", "REASON3", "REASON4"}) {
        const std::string reason = otkaz.hasField(field) ? trimmed(otkaz.text(field)) : "";
        if (reason.empty()) break;
        if (!reasons.empty()) reasons += ' ';
        reasons += reason;
    }
    return text + reasons;
}

Money bankDocumentAmount(Money sum, std::string_view payeeAccount, std::string_view payeeBic,
                         std::string_view ownAccount, std::string_view ownBic) {
    // An empty own account never marks a document as the client's. Otherwise 100.00 paid to the
    // client's own account and BIC becomes -100.00.
    const bool toClient = !trim(ownAccount).empty() && trim(payeeAccount) == trim(ownAccount) &&
                          trim(payeeBic) == trim(ownBic);
    return toClient ? Money::fromKopecks(-sum.kopecks()) : sum;
}

void AppendImportInRow(data::Dataset& importIn, const data::Dataset& bankDok,
                       std::string_view ownAccount, std::string_view ownBic) {
    importIn.append();
    const int n = importIn.fieldCount();
    // Values go by position up to the shorter of the 31 fields and the table's width. The table's
    // i-th field therefore receives the bank row's value of the i-th name, whatever the table
    // calls that field.
    for (int i = 0; i < static_cast<int>(kDocumentFields.size()) && i < n; ++i) {
        const std::string_view name = fieldName(kDocumentFields[static_cast<std::size_t>(i)]);
        if (name == "SUMDOK") {
            importIn.setValue(i, data::Value::money(bankDocumentAmount(
                                     bankDok.money("SUMDOK"), bankDok.text("NSCHPOL"),
                                     bankDok.text("MFOPOL"), ownAccount, ownBic)));
        } else {
            importIn.setValue(i, bankDok.value(name));
        }
    }
    // The text goes into the 32nd field, REZOBR in the created layout, only when the table has
    // one.
    if (n > static_cast<int>(kDocumentFields.size())) {
        importIn.setValue(static_cast<int>(kDocumentFields.size()),
                          data::Value::text("Документ из банка"));
    }
    importIn.post();
}

}  // namespace lv::exchange
