#pragma once
// The payments register "Реестр платежей": for a period, the money that entered the client's
// account (credit rows) and left it (debit rows) according to the documents from the bank and
// their archive, gathered into a temporary table Reestr.dbf that the report prints.
//
// Where the table lives: in a folder of its own (mkdtemp, mode 0700) inside the process's private
// temporary folder, never beside the workspace's tables. Two users printing the register of one
// workspace at once get a table each, nobody else can read or replace it while it is printed,
// and a table left by a crash is never taken for one of the workspace's.
//
// Invariant: the table and its index exist only while the register is being built or shown;
// whatever happens (an error in any pass, a missing template, an error of the preview), they
// are deleted before the command returns.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"

namespace lv::rubdocs {

// The tables the register reads; each is opened when closed and closed again afterwards. A
// dataset already open keeps its order and row.
struct PaymentsRegisterTables {
    data::Dataset& archive;   // ABDOK: the archive of the documents from the bank
    data::Dataset& fromBank;  // BANKDOK: the documents from the bank
    data::Dataset& sprMain;   // the client's account NSCHPL (first row)

    // The data module's datasets DArxBDok, DBankDok, DSprMain.
    static PaymentsRegisterTables of(core::TDM& dm);
};

// The days of the register, both included.
struct RegisterPeriod {
    Date start;
    Date end;
};

inline constexpr const char* kPaymentsRegisterTitle = "Реестр платежей";
inline constexpr const char* kPaymentsRegisterFile = "Reestr.dbf";
// The source name under which the report's template reads the table.
inline constexpr const char* kPaymentsRegisterSource = "REESTR";

// DTCR: 0 money received (credit), 1 money paid (debit).
inline constexpr std::int64_t kCreditRow = 0;
inline constexpr std::int64_t kDebitRow = 1;

// Credits before debits, then by date and number.
inline constexpr xbase::TagDefinition kPaymentsRegisterTag{"ASort",
                                                           "STR(DTCR)+DTOS(DATOT)+STR(NPP)"};

// The register's table: created empty in a new private folder and opened exclusively; the
// destructor closes it and removes the folder with the table and its index.
class PaymentsRegisterTable {
  public:
    PaymentsRegisterTable();
    ~PaymentsRegisterTable();
    PaymentsRegisterTable(const PaymentsRegisterTable&) = delete;
    PaymentsRegisterTable& operator=(const PaymentsRegisterTable&) = delete;

    xbase::DbfTable& table() { return table_; }
    std::filesystem::path path() const { return dir_ / kPaymentsRegisterFile; }

  private:
    TempDir dir_;
    xbase::DbfTable table_;
};

// Fills the empty register in four passes over the rows whose DATOT lies in the period, each
// table read in its DATFOR order: credits (payee account NSCHPOL = the client's account) from
// the archive, then from BANKDOK; debits (payer account NSCHPL = the client's) from the archive,
// then from BANKDOK. A document between two accounts of the client gives a row of each kind.
// Then creates the tag ASort and stands on its first row. Progress goes to the prompt's
// progress window (begun and ended by the caller). An empty client account matches nothing.
void FillPaymentsRegister(xbase::DbfTable& reg, const PaymentsRegisterTables& tables,
                          RegisterPeriod period, Prompt& prompt);

// The command after the period was chosen: builds the register under the progress window,
// hands it to `show` (the report's preview), and deletes it. Any error while building or
// showing is shown as a plain message with its text; the table is deleted in every case.
void RunPaymentsRegister(const PaymentsRegisterTables& tables, RegisterPeriod period,
                         Prompt& prompt, const std::function<void(xbase::DbfTable&)>& show);

}  // namespace lv::rubdocs
