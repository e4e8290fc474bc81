#pragma once
// The rules of the own-documents book's editor (TFrmSPlt) that need no window. The book keeps
// payment orders the organisation prepares for itself in SELFDOK: both parties are typed freely,
// the rows carry no state, mark, key or packet, and the save checks only that the fields are
// filled.
//
// What the window holds is a SelfDocTyped (the texts of its controls); the list fills it for a
// new document (SelfDocForNew) or from the row SELFDOK stands on (SelfDocFromRow), and the save
// (SaveSelfDoc) judges it, writes the row (WriteSelfDocRow) and then adds the parties the
// partner directory does not know yet.
//
// Numbers. NPP is a numeric field of six digits, but the editor's number field takes five
// ("99999"): every number the book gives out stays within 1..99999 (SelfCopyNumber), and a row
// whose number does not fit is shown with the number empty, so that it cannot be saved under a
// number cut to five digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

// ---- number

inline constexpr long long kSelfDocNumberMax = 99999;
inline constexpr const char* kSelfDocNumberMask = "99999;0; ";

// The number field's text for a row's NPP: empty for 0 and for a number of more than five
// digits.
std::string SelfDocNumberText(std::int64_t npp);

// ---- accounts

// The shorthand of a typed account: blanks removed; the points removed and, at the last one, as
// many zeros put in as make 20 characters ("12345678.9" gives "12345678" + 11 zeros + "9").
std::string ExpandSelfDocAccount(std::string_view typed);

enum class AccountKeyVerdict {
    NoBic,    // the side's BIC is empty: no check
    Matches,  // the account's ninth character is its control key for the BIC
    Wrong,    // beep, the field turns red and keeps the focus
};
AccountKeyVerdict CheckSelfDocAccountKey(std::string_view bic, std::string_view account);

// ---- what the window holds

struct SelfDocTyped {
    std::string number;  // edNumber
    std::string date;    // meData, "dd.mm.yyyy"
    std::string amount;  // dbeSumma
    int paymentKind = 3;  // cbVidPl, 1..4: "Почта", "Телеграф", "Электронно", blank
    std::string term;              // meSrok, "dd.mm.yyyy"
    bool termShown = false;        // LVMain.ini NeedSrokPlt = 1
    int priority = 5;              // Ochered, 1..6
    Party payer;                   // kpp: KPPDBEdit
    bool payerKppChecked = false;  // KPPCBox: KPPPL is kept only while it is checked
    Party payee;
    std::string purpose;  // edNazn
    std::string vatLine;  // NDSEdit
    BudgetFields budget;  // DBE101 to DBE110 as shown (107 and 109 with their masks)
};

// The document the list opens for "Добавить": dated (and termed) the working date, "Электронно",
// queue position 5, everything else empty.
SelfDocTyped SelfDocForNew(Date workDate);
// The row SELFDOK stands on, as the editor shows it: the names, bank names and purpose joined
// from their pieces, the payment kind at position KODPL (the blank fourth choice when KODPL is
// not a number of 1..4), the queue position OCHPL (5 when not 1..6), a zero amount empty, dates
// that cannot be read empty, the KPP box checked when KPPPL is not blank.
SelfDocTyped SelfDocFromRow(const data::Dataset& selfDok);

// ---- save checks

inline constexpr const char* kSelfDocAmountCaption = "Ввод суммы документа";
inline constexpr const char* kSelfDocWriteError = "Ошибка при записи данных SelfDok.dbf";

// The controls the save's checks put the focus on, in the checks' order.
enum class SelfDocField {
    Number,
    Date,
    Amount,
    PayerBic,
    PayerAccount,
    PayerInn,
    PayerName,
    PayeeBic,
    PayeeAccount,
    PayeeInn,
    PayeeName,
    Term,
    Purpose,
};
// The control's name: "edNumber", "meData", "dbeSumma", "dbeBikPl", "dbeSchetPl", "dbeInnPl",
// "edPlat", "dbeBikPol", "dbeSchetPol", "dbeInnPol", "edPol", "meSrok", "edNazn".
const char* SelfDocControlName(SelfDocField field);

// The save's checks in order: number, date, amount, the payer's BIC, account, INN and name, the
// payee's likewise, the term (only when shown: a hidden term takes the document's date), the
// purpose. The amount must be a number above zero, not only typed: a zero or negative amount
// would otherwise be stored whenever its field was never left. The first failure; none when
// all pass.
std::optional<SelfDocField> FirstFailingSaveCheck(const SelfDocTyped& doc);

// ---- the row

// The budget fields as the row takes them: field 101 blank empties 104 to 110; otherwise each
// blank field becomes "0", and 107 and 109 also when they hold only their empty mask or
// "00.00.0000".
BudgetFields SelfDocBudget(const BudgetFields& typed);

// The VAT line: with the box checked, a rate other than 0 and an amount above zero,
// "НДС 18.00 р." (the VAT inside the amount, amount × rate / (100 + rate), two decimals);
// otherwise "НДС не предусмотрен.".
std::string SelfDocVatLine(bool checked, int rate, std::optional<Money> amount);

// Writes what the window holds into the row being edited or inserted (not posted): the names
// 35 + 125, the bank names 35 + 35, the purpose right-trimmed 63 × 3, INFO4 the first 63
// characters of the VAT line, KODPL "00" + the kind's position, OCHPL the queue position, SROKPL
// the term or, when it does not read, the document's date, KPPPL emptied unless its box is
// checked, the budget fields as SelfDocBudget gives them. The checks must have passed.
void WriteSelfDocRow(const SelfDocTyped& doc, data::Dataset& selfDok);

// ---- save

struct SelfDocTables {
    data::Dataset& selfDok;  // stands on the row being edited or inserted
    data::Dataset& sprKlid;

    static SelfDocTables of(core::TDM& dm);
};

enum class SelfDocSaveResult {
    Saved,        // the row is posted
    Refused,      // a check failed: the focus goes to `focus`, a beep, no message
    WriteFailed,  // SELFDOK could not be written: reported, the row left in its edit
};
struct SelfDocSaveOutcome {
    SelfDocSaveResult result = SelfDocSaveResult::Refused;
    SelfDocField focus = SelfDocField::Number;
    int partnersAdded = 0;
};

// Whether each side is a party the directory knows (found by its account, or marked so by the
// side's "Изменить" box): an unknown side is added to SPRKLID after the row is posted.
struct SelfDocParties {
    bool payerKnown = true;
    bool payeeKnown = true;
};

// The save. After the row is posted the unknown parties are added to the partner directory,
// the payee first: each passes the directory's own checks (INN, account, control key, name)
// first; a party that fails them, or a table error, is reported with "Не могу занести нового
// партнера в справочник" (caption "Ошибка записи в SprKlid.Dbf") and the document is kept. A
// table error on SELFDOK (lv::Error) shows "Ошибка при записи данных SelfDok.dbf" with its reason
// and leaves the row in its edit, so that the editor stays open with what was typed and a second
// save writes it. An amount refused for being too large for the table is said besides the beep.
SelfDocSaveOutcome SaveSelfDoc(const SelfDocTables& tables, const SelfDocTyped& doc,
                               SelfDocParties parties, Prompt& prompt);

}  // namespace lv::rubdocs
