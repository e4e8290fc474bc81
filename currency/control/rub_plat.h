#pragma once
// The ruble payment order paid from a currency account (EDKV15) without its window: the keys its
// amount boxes take, the three amounts kept consistent, the number box, the payee filled from the
// partner and bank directories, and the save's checks in their order. The window (TfrmRubPlat)
// only moves texts between its controls and these functions.
//
// The rules it shares with the ruble payment order editor (the payee account shorthand, the
// partner search, the bank states, the INN, the number box, the control key) are the editor's
// own functions, called here, so that one payee gets one verdict from both editors.
//
// Two things differ from what a reader of the ruble editor might expect:
//   - the bank's state (REAL) is judged for the payee's bank whether or not the payee is a
//     partner of the directory: a stopped bank is stopped for a new payee too;
//   - a payee the directory does not know is added only once the order is in the register
//     (AddRubPlatPartner, called after the post), so that a refused or cancelled order adds
//     nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/money.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "rubdocs/directories/partner_directory.h"

namespace lv::currency {

// ---- keys of the amount boxes

// Whether a digit or a decimal separator ("." or ",") typed at `caret` (0-based, in the trimmed
// text) keeps the text within `maxDecimals`: a second separator is refused, and so is a separator
// or a digit that would leave more decimals than allowed. Other keys are not judged here (true).
bool AllowDecimalKey(std::string_view text, int caret, int maxDecimals, char key);

enum class RubPlatAmountBox { Ruble, Rate, CurrencyDebit };
// The decimals a box holds: 4 for the rate, 2 otherwise.
int RubPlatDecimals(RubPlatAmountBox box);
// The packet's field a box edits: "PaymentRub", "Kurs" or "PaymentValDt".
const char* RubPlatAmountField(RubPlatAmountBox box);
// An amount of the packet as its box shows it, with `scale` decimals ("1234.50", the rate
// "75.1234"); empty for a null field.
std::string RubPlatAmountText(const data::Dataset& packet, std::string_view field, int scale);
// What a key typed into an amount box does: "+", "-" and any other printable character but a
// digit or a separator are dropped; digits and the separator go through AllowDecimalKey with the
// box's decimals; control keys pass.
bool AcceptRubPlatAmountKey(RubPlatAmountBox box, std::string_view text, int caret, char key);

// The payee's account takes digits, "." and "," (as "."); the INN and the KPP edits digits only.
// nullopt: the key is dropped with a beep.
enum class RubPlatTextBox { PayeeAccount, Inn, Kpp };
std::optional<char> FilterRubPlatKey(RubPlatTextBox box, char key);

// ---- focus

// Where Enter moves the focus from a control (by its name): number, date, kind of payment, ruble
// amount, payee BIK, account, INN, KPP, name, sequence, purpose, rate, currency debit, then
// "Запомнить" or, when that is hidden, "Отменить"; the KPP box goes to the payer's KPP edit when
// that is shown, else to the ruble amount, and that edit to the ruble amount. "" for a control
// outside the chain.
std::string RubPlatNextFocus(std::string_view control, bool saveVisible, bool kppEditVisible);

// ---- amounts (PaymentRub, Kurs, PaymentValDt, PaymentValCt)

// A typed amount in units of 10^-decimals: blanks around, one "." or "," and a leading "-"
// allowed; anything else (letters, a second separator, more decimals than allowed, overflow):
// nullopt, which the window shows as a message, never as an exception.
std::optional<std::int64_t> ParseRubPlatAmount(std::string_view text, int decimals);

// Fills whichever of the three amounts is 0 from the other two, in this order: the ruble amount
// (debit × rate, to 0.01), the rate (ruble ÷ debit, to 0.0001), the debit (ruble ÷ rate, to
// 0.01); halves away from zero, in exact fixed point. Then PaymentValCt takes PaymentValDt.
// Only while the packet is inserted or edited; an empty field counts as 0.
void RecalcAmounts(data::Dataset& packet);

// Leaving the ruble amount with this text (only while the packet is inserted or edited and
// Escape was not pressed). False: the focus stays. An empty text passes silently; a text that is
// no amount gives "Некорректная сумма! Повторите ввод.", a negative one "Сумма не может быть
// отрицательной !"; otherwise the amount in words is shown, stored and the amounts recalculated.
bool RubPlatRubleAmountExit(data::Dataset& packet, std::string_view text, Prompt& prompt);
// Leaving the rate or the currency debit: a text that is no amount gives "Некорректная сумма!
// Повторите ввод." (caption "Ввод суммы документа") and keeps the focus; otherwise it is stored
// and the amounts recalculated.
bool RubPlatAmountExit(data::Dataset& packet, RubPlatAmountBox box, std::string_view text,
                       Prompt& prompt);

inline constexpr const char* kRubPlatAmountCaption = "Ввод суммы документа";
inline constexpr const char* kRubPlatBadAmount = "Некорректная сумма! Повторите ввод.";

// ---- number box

// The number box takes five digits; it is judged as every editor's (core::JudgeTypedNumber).
inline constexpr long long kRubPlatNumberMax = 99999;

// ---- the payee

// What the dialog keeps besides the packet.
struct RubPlatState {
    // The payee: from the partner directory (on opening, after a lookup that found it, after a
    // pick) or typed by hand, and the BIK its edit was entered with.
    rubdocs::DirectoryParty payee;
    // The payee account as it was when its edit was entered.
    std::string accountOnEnter;
    bool escapePressed = false;

    // Once when the dialog opens on a packet: the payee shown counts as one from the directory,
    // so the first change of its bank forgets it, and the edits hold what they were entered with.
    void opened(const data::Dataset& packet);
    // Each time the dialog becomes active again (after a box or a picker): only Escape is
    // forgotten. The payee flag stays, so that an activation never leads to typed payee data
    // being wiped by the next change of the BIK.
    void activated() { escapePressed = false; }
};

// Fills the payee's bank fields (BicPol, BankPol, GorPol, RegionPol, CorrAccountPol) from the
// bank directory standing on the bank.
void TakeRubPlatPayeeBank(data::Dataset& packet, const data::Dataset& bank);

// Leaving the payee BIK: a BIK found in the bank directory fills the payee's bank; when the
// payee came from the directory and the BIK changed, the payee's INN, name and account are
// emptied. False: not found (the window beeps).
bool RubPlatPayeeBicExit(data::Dataset& packet, data::Dataset& bank, RubPlatState& state);

// Leaving the payee account with this text.
struct RubPlatAccountExit {
    bool wrongLength = false;  // not 20 characters: a beep
    bool found = false;        // a partner of the directory
    bool focusToSequence = false;
    bool wrongKey = false;  // the control key does not match: a beep, the account red
};
// The shorthand is expanded and stored in AccountPol; the partner directory is searched (account,
// BIK, name, INN; account and BIK; the account alone when there is no BIK). A partner found fills
// the payee's name, INN and bank only when the account was typed anew (it differs from the one
// the edit was entered with): coming back to the edit refills nothing typed since.
RubPlatAccountExit RubPlatPayeeAccountExit(data::Dataset& packet, std::string_view typed,
                                           data::Dataset& sprKlid, data::Dataset& bank,
                                           RubPlatState& state);

// The partner chosen in the directory picker (sprKlid stands on it): the payee's name, INN, KPP,
// account and, from the bank directory, its bank. False when its bank is missing: the message
// "Не найдены реквизиты банка! Проверьте справочник партнеров." is shown.
bool RubPlatPartnerPicked(data::Dataset& packet, const data::Dataset& sprKlid, data::Dataset& bank,
                          RubPlatState& state, Prompt& prompt);

// ---- save

struct RubPlatTables {
    data::Dataset& sprMain;
    data::Dataset& bank;
    data::Dataset& sprKlid;
};

struct RubPlatSaveOutcome {
    bool saved = false;
    std::string focus;      // the control of the failed check
    bool paintRed = false;  // the account's control key
    // The payee to add to the partner directory once the order is stored.
    std::optional<rubdocs::PartnerEntry> newPartner;
};

// Runs the checks of the save in order; the first failure beeps (except the INN's length), shows
// its message and names its control. When all pass the order is written into the packet: the
// purpose without trailing blanks and with "№" as "N", EDNo from the number box, VidOp "01".
// Nothing is posted and no directory is written here.
RubPlatSaveOutcome SaveRubPlat(data::Dataset& packet, std::string_view numberBox,
                               const RubPlatTables& tables, RubPlatState& state, Prompt& prompt);

// Adds the payee a save found unknown, after the order was stored. A directory that cannot be
// written gives "Не могу занести нового партнера в справочник" ("Ошибка записи в SprKlid.Dbf");
// the order stays saved. A payee the directory meanwhile knows is not added twice.
void AddRubPlatPartner(data::Dataset& sprKlid, const rubdocs::PartnerEntry& partner,
                       Prompt& prompt);

inline constexpr std::size_t kRubPlatPurposeMax = 210;

}  // namespace lv::currency
