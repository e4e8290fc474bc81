#pragma once
// A ruble payment order as a typed value, and the one place that reads it from and writes it to
// a row of the document family (DOK, ADOK, BANKDOK, ABDOK). Long texts live whole in the value
// and are cut into the row's fixed-width pieces on write and joined on read: names 35 + 125
// characters (PLAT1/PLAT2, POL1/POL2), bank names 35 + 35, the purpose 63 + 63 + 63 (INFO1 to
// INFO3). Field widths count characters of the DOS code page, one byte each.
//
// The state SOOB1, the mark POMETKA and the day's sequence number NPPFOR are read into the value
// but never written from it: they change only through core::SetDocumentState, which keeps them
// consistent with each other.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/data/dataset.h"

namespace lv::xbase {
class DbfTable;
}

namespace lv::rubdocs {

// One side of a payment: the payer (…PL fields) or the payee (…POL fields).
struct Party {
    std::string inn;
    std::string name;  // up to 160 characters
    std::string account;
    std::string bankName;  // up to 70 characters
    std::string bic;
    std::string corrAccount;
    std::string city;
    std::string region;
    std::string kpp;  // budget field 102 (payer) or 103 (payee)

    bool operator==(const Party&) const = default;
};

// The budget fields of a tax payment, as the row holds them (used only when field 101 is not
// blank).
struct BudgetFields {
    std::string payerStatus;     // 101, POLE101
    std::string classification;  // 104, POLE104: the budget classification code
    std::string okato;           // 105, POLE105
    std::string basis;           // 106, POLE106
    std::string period;          // 107, POLE107
    std::string docNumber;       // 108, POLE108
    std::string docDate;         // 109, POLE109
    std::string paymentType;     // 110, POLE110

    bool operator==(const BudgetFields&) const = default;
};

struct PaymentOrder {
    std::optional<std::int64_t> number;  // NPP; nullopt when empty or unreadable
    Date date;                           // DATFOR
    std::optional<Money> amount;         // SUMDOK; nullopt when empty or unreadable
    Date sentOn;                         // DATOT (rows from the bank: the bank's operation date)
    Date writtenOffOn;                   // DATUS (rows from the bank)
    std::string docKind;                 // KODDOK
    std::string paymentKind;             // KODPL
    std::string priority;                // OCHPL
    Date term;                           // SROKPL
    Party payer;
    Party payee;
    std::string purpose;  // INFO1 + INFO2 + INFO3, up to 189 characters
    std::string vatLine;  // INFO4
    BudgetFields budget;

    std::int64_t packet = 0;          // NPACH
    std::uint32_t checkBits = 0;      // NPPWH
    std::string refusalCode;          // KODOTK
    std::int64_t testKey = 0;         // KLUCH
    std::int64_t operatorKey = 0;     // IDKLUCH (not in rows from the bank)
    std::string controllerSignature;  // KLUCH2 (not in rows from the bank)
    std::int64_t controllerKey = 0;   // IDKLUCH2 (not in rows from the bank)

    // Only in rows from the bank.
    std::string mailbox;  // KODB
    Date datFor1;         // DATFOR1
    std::int64_t nppFor1 = 0;

    // Read only: see the unit's comment.
    std::string state;             // SOOB1, blanks around it removed
    bool marked = false;           // POMETKA
    std::int64_t daySequence = 0;  // NPPFOR, 0 when not assigned

    bool operator==(const PaymentOrder&) const = default;
};

// The current row of `row`. Fields the table lacks keep their defaults.
PaymentOrder readPaymentOrder(const data::Dataset& row);
// Reads orders from the rows of one dataset as readPaymentOrder does, with the fields looked up
// once: for walking many rows. The dataset's fields must not change while it is in use.
class PaymentOrderReader {
  public:
    explicit PaymentOrderReader(const data::Dataset& row);
    // The current row.
    PaymentOrder read() const;

  private:
    const data::Dataset& row_;
    std::vector<int> numbers_;
    int state_ = -1;
    int marked_ = -1;
    int daySequence_ = -1;
};
// Writes the order into the row being edited or inserted: only the fields whose value differs
// from the row's (compared as readPaymentOrder reads them), so that a field the order leaves
// alone keeps its bytes. Fields the table lacks are skipped. The row is not posted.
void writePaymentOrder(const PaymentOrder& order, data::Dataset& row);
// Writes orders into the rows of one dataset as writePaymentOrder does, with the fields looked up
// once: for writing many rows. The dataset's fields must not change while it is in use.
class PaymentOrderWriter {
  public:
    explicit PaymentOrderWriter(data::Dataset& row);
    // Into the row being edited or inserted.
    void write(const PaymentOrder& order);

  private:
    data::Dataset& row_;
    std::vector<int> numbers_;
    xbase::DbfTable* table_ = nullptr;  // row_ when it is a dBASE table
};

// ---- fixed-width pieces of long texts

inline constexpr std::size_t kNameFirstPiece = 35;    // PLAT1, POL1
inline constexpr std::size_t kNameSecondPiece = 125;  // PLAT2, POL2
inline constexpr std::size_t kBankNamePiece = 35;     // BANKPL/BANKPL1, BANKPOL/BANKPOL1
inline constexpr std::size_t kPurposePiece = 63;      // INFO1, INFO2, INFO3

// Characters 1-35 and 36-160 of a name.
std::array<std::string, 2> SplitName(std::string_view name);
// Characters 1-35 and 36-70 of a bank's name.
std::array<std::string, 2> SplitBankName(std::string_view name);
// Characters 1-63, 64-126 and 127-189 of a purpose.
std::array<std::string, 3> SplitPurpose(std::string_view purpose);

// ---- payer requisites

// The client's requisites (SPRMAIN, standing on its row) as the payer of a document, without a
// KPP (the payer's KPP is taken only on request).
Party ClientRequisites(const data::Dataset& sprMain);
// The bank requisites of a party taken from the bank directory (BANK, standing on the party's
// bank): the bank's name, correspondent account, city and region.
void TakeBankRequisites(const data::Dataset& bank, Party& party);

// ---- the controller's signature (two-signature mode, TypeKey = 1)

// KLUCH2 not empty and IDKLUCH2 not 0.
bool IsSignedByController(const PaymentOrder& order);
// With TypeKey 1 a row with a signature (KLUCH2 not empty, IDKLUCH2 above 0) is only viewed.
bool OpensOnlyForViewing(int typeKey, const PaymentOrder& order);
// The to-bank list's column "ЭЦП контролера": "Подписан № " + IDKLUCH2, or "Не подписан".
std::string ControllerSignatureText(const PaymentOrder& order);
// Every save in the editor asks for the controller's signature again: KLUCH2 "0", IDKLUCH2 0.
void ClearControllerSignature(PaymentOrder& order);

// ---- budget fields of a tax payment

// Field 101 blank: 104 to 110 emptied; otherwise a blank 105 to 110 becomes "0".
void NormalizeBudgetFields(BudgetFields& budget);

}  // namespace lv::rubdocs
