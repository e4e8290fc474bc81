/*
 * Sets out the payment-order rules as PaymentOrderRule entries. Each entry holds a name, an
 * optional CheckBit, a field and control used when there is no bit, and a judge that reads the
 * order and a shared RuleContext and may change both. FullCheckRules lists the rules for a stored
 * document, several of which repair a bad value as they fail; EditorSaveRules lists what the
 * editor demands before it saves. Rules used by both lists are single objects, so both lists judge
 * them alike. Order matters, because payeeBank sets ctx.bankPassed for payeeAccountKey, and
 * RunRule turns a thrown Error into a failing verdict.
 */
#include "rubdocs/orders/payment_order_rules.h"

#include <exception>

#include "core/documents/document_amount.h"
#include "core/documents/document_number.h"
#include "core/documents/dok_fields.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/inn_check.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/budget_fields.h"
#include "rubdocs/orders/duplicate_document.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

using Verdict = RuleVerdict;

// Twenty zeros are never checked against the control key.
constexpr const char* kZeroAccount = "00000000000000000000";
constexpr std::size_t kRuleAccountLength = 20;

// A save refused says which field and why: the full check ignores these texts, the editor shows
// them under this caption.
constexpr const char* kRefused = "Ошибка";
// Shared by payeeBank and payeeBicKnown, so both refusals show the same text.
constexpr const char* kUnknownBank = "Банк получателя с таким БИК не найден в справочнике банков!";
// The partner form's text for the same fault, and the field it is about.
constexpr const char* kWrongAccountKey =
    "Недопустимый контрольный разряд! Проверьте счет получателя и БИК его банка.";

// The client's requisites as the order's payer, the order's payer KPP kept.
Party clientPayer(const data::Dataset& sprMain, const PaymentOrder& o) {
    Party p = ClientRequisites(sprMain);
    // Copying the order's KPP keeps it from counting as a difference when the payer is compared.
    p.kpp = o.payer.kpp;
    return p;
}

bool isTaxPayment(const PaymentOrder& o) {
    // A tax payment is any order with a non-blank field 101; the budget rules below pass
    // everything else.
    return !trimmed(o.budget.payerStatus).empty();
}

// A blank budget field becomes "0" before it is judged; `dateLike` fields count an empty date
// mask ("  .  .    ", "00.00.0000") as blank too.
void zeroWhenBlank(std::string& field, bool dateLike) {
    // A filled value is left as typed, so a wrong one still reaches its check.
    const bool blank = dateLike ? isBlankDateText(field) : trimmed(field).empty();
    if (blank) field = '0';
}

std::string payeeAccount(const PaymentOrder& o) {
    return trimmed(o.payee.account);
}

// ---- the rules, in the full check's order

Verdict number(PaymentOrder& o, RuleContext&) {
    // A missing number is set to 0 and fails without a message.
    if (!o.number) {
        o.number = 0;
        return Verdict::fail();
    }
    // 0 and 1000 fail through the % 1000 test, while 1001 passes.
    const std::int64_t n = *o.number;
    // The settlement network tells documents apart by the last three digits of the number.
    return Verdict::of(n >= 0 && n <= kMaxDocNumber && n % 1000 != 0);
}

Verdict amount(PaymentOrder& o, RuleContext&) {
    // A missing amount becomes a zero amount and fails; zero and negative amounts fail too.
    if (!o.amount) {
        o.amount = Money();
        return Verdict::fail();
    }
    return Verdict::of(*o.amount > Money());
}

// A payer that differs from the client is corrected, never reported; without the client's
// requisites the payer cannot be judged, and the document fails without a bit.
Verdict payer(PaymentOrder& o, RuleContext& ctx) {
    data::Dataset& sprMain = ctx.in.sprMain;
    if (!ctx.in.sprMainAvailable) return Verdict::fail();
    // Starting from true means that a read that throws still leads to the correction below, where
    // clientPayer reads the table again; an Error thrown there reaches RunRule as a failure.
    bool differs = true;
    try {
        sprMain.first();
        differs = clientPayer(sprMain, o) != o.payer;
    } catch (const Error&) {
        // Judged as differing: the requisites are taken again below.
    }
    // PayerFollowsClient decides from the document's state whether the payer may be replaced; the
    // rule passes either way.
    if (differs && PayerFollowsClient(o.state)) o.payer = clientPayer(sprMain, o);
    return Verdict::pass();
}

Verdict payeeInn(PaymentOrder& o, RuleContext&) {
    return JudgePayeeInn(o.payee.inn);
}

Verdict payeeName(PaymentOrder& o, RuleContext&) {
    // Only the first piece that SplitName gives is judged, and it must hold more than spaces.
    if (!trimmed(SplitName(o.payee.name)[0]).empty()) return Verdict::pass();
    return Verdict::fail("Не указано наименование получателя!", kRefused);
}

// Found in the bank directory and not stopped; the payee's bank requisites then come from it.
Verdict payeeBank(PaymentOrder& o, RuleContext& ctx) {
    data::Dataset& bank = ctx.in.bank;
    const std::string bic = trimmed(o.payee.bic);
    // A missing table, a blank BIC or a BIC not found in MFOPL each give the unknown-bank refusal.
    if (!ctx.in.bankAvailable || bic.empty() || !FindCodeFromFirst(bank, "MFOPL", bic))
        return Verdict::fail(kUnknownBank, kRefused);
    const BankStateNotice* notice = FindBankStateNotice(bank.text("REAL"));
    // A stopping state refuses with its own message under "Ошибка", and the directory's requisites
    // are then not taken.
    if (notice != nullptr && notice->stops)
        return Verdict::fail(notice->message, BankStateCaption(*notice));
    // Set only after the stopping states, so the key rule checks accounts only at a bank that was
    // found and not stopped.
    ctx.bankPassed = true;
    TakeBankRequisites(bank, o.payee);
    // A warning state such as "ИНФО" still passes, with its message under "Внимание".
    if (notice != nullptr) return Verdict::warn(notice->message, BankStateCaption(*notice));
    return Verdict::pass();
}

Verdict payeeAccountLength(PaymentOrder& o, RuleContext&) {
    // Length is counted after trimming, so 19 or 21 characters fail.
    if (charCount(payeeAccount(o)) == kRuleAccountLength) return Verdict::pass();
    return Verdict::fail("Счет получателя должен состоять из 20 цифр!", kRefused);
}

// Judged only at a bank that passed, and never for twenty zeros; the length is judged above.
Verdict payeeAccountKey(PaymentOrder& o, RuleContext& ctx) {
    const std::string account = payeeAccount(o);
    // Each skip passes: a wrong length is the length rule's refusal, and a bank that did not pass
    // leaves nothing to key against.
    if (charCount(account) != kRuleAccountLength || !ctx.bankPassed || account == kZeroAccount)
        return Verdict::pass();
    // account[8] is the ninth character, the digit compared with CalcAccountKey's result for this
    // BIC.
    if (CalcAccountKey(trimmed(o.payee.bic), account) == account[8]) return Verdict::pass();
    return Verdict::fail(kWrongAccountKey, kRefused);
}

// Accounts of chapter 1 of the chart of accounts begin with 0 to 7.
Verdict payeeAccountChapter(PaymentOrder& o, RuleContext&) {
    return JudgePayeeAccountChapter(payeeAccount(o));
}

Verdict purpose(PaymentOrder& o, RuleContext&) {
    if (!trimmed(SplitPurpose(o.purpose)[0]).empty()) return Verdict::pass();
    return Verdict::fail("Не указано назначение платежа!", kRefused);
}

Verdict documentDate(PaymentOrder& o, RuleContext& ctx) {
    // A missing date is set to the work date and fails without a message.
    if (!o.date.isNull()) return Verdict::pass();
    o.date = ctx.in.workDate;
    return Verdict::fail();
}

Verdict paymentKind(PaymentOrder& o, RuleContext&) {
    const std::string kind = trimmed(o.paymentKind);
    // The kind is trimmed first, so " 003" passes, while "005" or a blank fails.
    return Verdict::of(kind == "001" || kind == "002" || kind == "003" || kind == "004");
}

// Every document prepared or checked here is a payment order.
Verdict documentKind(PaymentOrder& o, RuleContext&) {
    if (trimmed(o.docKind) != "01") o.docKind = "01";
    return Verdict::pass();
}

Verdict priority(PaymentOrder& o, RuleContext&) {
    const std::string p = trimmed(o.priority);
    // Only a single character '1' to '5' passes; "0", "6" or "15" fail and become "5".
    if (p.size() == 1 && p[0] >= '1' && p[0] <= '5') return Verdict::pass();
    o.priority = '5';
    return Verdict::fail();
}

// Repaired whether shown or not; a failure only when the term is shown.
Verdict term(PaymentOrder& o, RuleContext& ctx) {
    if (!o.term.isNull()) return Verdict::pass();
    o.term = ctx.in.workDate;
    return Verdict::of(!ctx.in.showSrokPlt);
}

Verdict budgetClassification(PaymentOrder& o, RuleContext&) {
    const std::size_t n = charCount(trimmed(o.budget.classification));
    // 0 or 20 characters pass, so the full check lets a document with no code through; 19
    // characters fail.
    if (n == 0 || n == 20) return Verdict::pass();
    return Verdict::fail("КБК должен быть 20-ти разрядным! Необходимо отредактировать документ!");
}

// A tax payment names the budget code it pays to: the editor saves none without it.
Verdict taxBudgetClassification(PaymentOrder& o, RuleContext&) {
    // Once field 101 is set, an empty code fails here, although ruleBudgetCode lets it pass.
    if (!isTaxPayment(o) || charCount(trimmed(o.budget.classification)) == 20)
        return Verdict::pass();
    return Verdict::fail("КБК должен быть 20-ти разрядным! Необходимо отредактировать документ!");
}

// The fields 101 and 105 to 110 are judged only for a tax payment (field 101 not blank).
Verdict payerStatus(PaymentOrder& o, RuleContext& ctx) {
    if (!isTaxPayment(o)) return Verdict::pass();
    // The trimmed status is looked up in sprStat.
    if (CheckPayerStatus(ctx.in.sprStat, trimmed(o.budget.payerStatus))) return Verdict::pass();
    return Verdict::fail(
        "Статус плательщика (поле 101) не найден в справочнике показателей статуса плательщика!",
        kRefused);
}

Verdict okato(PaymentOrder& o, RuleContext&) {
    if (!isTaxPayment(o)) return Verdict::pass();
    // A blank OKATO is judged as "0", which the check accepts; 7 digits fail.
    zeroWhenBlank(o.budget.okato, false);
    if (CheckOkato(o.budget.okato)) return Verdict::pass();
    return Verdict::fail(
        "ОКАТО должно иметь значение \"0\" или быть 11-ти разрядным! Необходимо "
        "отредактировать документ!");
}

Verdict paymentBasis(PaymentOrder& o, RuleContext& ctx) {
    if (!isTaxPayment(o)) return Verdict::pass();
    zeroWhenBlank(o.budget.basis, false);
    if (CheckPaymentBasis(ctx.in.sprOsnov, o.budget.basis)) return Verdict::pass();
    return Verdict::fail(
        "Основание платежа (поле 106) не найдено в справочнике показателей основания платежа!",
        kRefused);
}

Verdict taxPeriod(PaymentOrder& o, RuleContext&) {
    if (!isTaxPayment(o)) return Verdict::pass();
    zeroWhenBlank(o.budget.period, true);
    if (CheckTaxPeriod(o.budget.period, trimmed(o.budget.payerStatus))) return Verdict::pass();
    const std::string status = trimmed(o.budget.payerStatus);
    // Statuses "06", "16" and "17" read field 107 as a customs code and get that message; the
    // others get the tax-period message.
    const bool customs = status == "06" || status == "16" || status == "17";
    return Verdict::fail(customs ? "Недопустимый код таможенного органа (поле 107)!"
                                 : "Недопустимое значение налогового периода (поле 107)!",
                         kRefused);
}

Verdict taxDocNumber(PaymentOrder& o, RuleContext&) {
    // Field 108 is never judged; it is only set to "0" when blank on a tax payment.
    if (isTaxPayment(o)) zeroWhenBlank(o.budget.docNumber, false);
    return Verdict::pass();
}

Verdict taxDocDate(PaymentOrder& o, RuleContext&) {
    if (!isTaxPayment(o)) return Verdict::pass();
    // "  .  .    " becomes "0" and passes, while an impossible date such as 31.02.2026 fails.
    zeroWhenBlank(o.budget.docDate, true);
    if (CheckTaxDocDate(o.budget.docDate)) return Verdict::pass();
    return Verdict::fail("Недопустимая дата документа (поле 109)!", kRefused);
}

Verdict taxPaymentType(PaymentOrder& o, RuleContext& ctx) {
    if (!isTaxPayment(o)) return Verdict::pass();
    zeroWhenBlank(o.budget.paymentType, false);
    if (CheckTaxPaymentType(ctx.in.sprTip, o.budget.paymentType)) return Verdict::pass();
    return Verdict::fail("Тип платежа (поле 110) не найден в справочнике типов налоговых платежей!",
                         kRefused);
}

// ---- the editor's own rules: what it takes typed, judged as typed (nothing is repaired)

// A number ending in "000" passes here: leaving the field offers the next one.
Verdict typedNumber(PaymentOrder& o, RuleContext&) {
    std::optional<long long> n;
    if (o.number) n = *o.number;
    // The typed number is copied into the optional the judge takes. Any verdict other than Good
    // and EndsInZeros refuses with NumberVerdictText's text under the number caption.
    const core::NumberVerdict v = core::JudgeDocumentNumber(n, kMaxDocNumber).verdict;
    if (v == core::NumberVerdict::Good || v == core::NumberVerdict::EndsInZeros)
        return Verdict::pass();
    return Verdict::fail(core::NumberVerdictText(v), core::kNumberCaption);
}

Verdict typedDate(PaymentOrder& o, RuleContext&) {
    if (!o.date.isNull()) return Verdict::pass();
    return Verdict::fail("Неверная дата документа! Введите дату в виде ДД.ММ.ГГГГ.", kRefused);
}

Verdict typedAmount(PaymentOrder& o, RuleContext&) {
    static constexpr const char* kCaption = "Ввод суммы документа";
    // A missing, zero, negative or too large amount each fail with the text AmountVerdictText
    // gives for it.
    const core::AmountVerdict v = core::JudgeDocumentAmount(o.amount);
    if (v == core::AmountVerdict::Good) return Verdict::pass();
    return Verdict::fail(core::AmountVerdictText(v), kCaption);
}

Verdict payeeBicEntered(PaymentOrder& o, RuleContext&) {
    if (!trimmed(o.payee.bic).empty()) return Verdict::pass();
    return Verdict::fail("Не указан БИК банка получателя!", kRefused);
}

Verdict payeeBicKnown(PaymentOrder& o, RuleContext& ctx) {
    // The check needs both an available table and a match from the first row; an unavailable table
    // is refused as an unknown bank.
    if (ctx.in.bankAvailable && FindCodeFromFirst(ctx.in.bank, "MFOPL", trimmed(o.payee.bic)))
        return Verdict::pass();
    return Verdict::fail(kUnknownBank, kRefused);
}

// Documents leave only from the client's own account.
Verdict payerAccountIsClients(PaymentOrder& o, RuleContext& ctx) {
    static constexpr const char* kMessage =
        "Недопустимый счет плательщика! Проверьте настройку реквизитов организации.";
    // Without the client's table the payer account cannot be compared, so it is refused.
    if (!ctx.in.sprMainAvailable) return Verdict::fail(kMessage, "Ошибка");
    return JudgePayerAccount(ctx.in.sprMain, o.payer.account);
}

Verdict payeeAccountEntered(PaymentOrder& o, RuleContext&) {
    if (!payeeAccount(o).empty()) return Verdict::pass();
    return Verdict::fail("Не указан счет получателя!", kRefused);
}

// Never fails: it only learns whether the payee is a partner of the directory.
Verdict payeeInDirectory(PaymentOrder& o, RuleContext& ctx) {
    // A null sprKlid counts as not found. The lookup uses the account, BIC, name and INN, each
    // trimmed, and the result is kept in the context.
    ctx.payeeFromDirectory =
        ctx.in.sprKlid != nullptr &&
        FindPartner(*ctx.in.sprKlid, {payeeAccount(o), trimmed(o.payee.bic), trimmed(o.payee.name),
                                      trimmed(o.payee.inn)});
    return Verdict::pass();
}

Verdict notDuplicate(PaymentOrder& o, RuleContext& ctx) {
    // Without dokPath the search is skipped. recNo is passed along, so the document being edited
    // does not find itself, as the editor test's re-save shows.
    if (ctx.in.dokPath.empty() ||
        !FindDuplicateDocument(ctx.in.dokPath, DuplicateKey(o), ctx.in.recNo))
        return Verdict::pass();
    return Verdict::fail(
        "Уже существует документ с такими же реквизитами (№, дата, Счет ДТ, БИК ДТ, Счет КТ, "
        "БИК КТ, Сумма)",
        "Ошибка");
}

// What the row cannot hold is refused rather than cut: the VAT line has a field of its own.
Verdict purposeFits(PaymentOrder& o, RuleContext&) {
    // Trailing spaces do not count; the editor test shows that 189 characters pass and 190 fail.
    if (charCount(trimmedRight(o.purpose)) <= kMaxPurposeLength) return Verdict::pass();
    return Verdict::fail("Недопустимая длина назначения платежа!", "Ошибка");
}

using B = CheckBit;

// The rules both runs use, one entry each.
const PaymentOrderRule ruleInn{"payee INN", B::PayeeInn, {}, {}, payeeInn};
// Entries read {name, bit, field, control, judge}.
const PaymentOrderRule ruleName{"payee name", B::PayeeName, {}, {}, payeeName};
const PaymentOrderRule ruleBank{"payee bank: known and working", B::PayeeBank, {}, {}, payeeBank};
// The length, key and chapter rules share the PayeeAccount bit, so any of them marks the same
// field.
const PaymentOrderRule ruleLength{
    "payee account: 20 characters", B::PayeeAccount, {}, {}, payeeAccountLength};
const PaymentOrderRule ruleKey{
    "payee account: control key", B::PayeeAccount, {}, {}, payeeAccountKey};
const PaymentOrderRule ruleChapter{
    "payee account: chapter 1", B::PayeeAccount, {}, {}, payeeAccountChapter};
const PaymentOrderRule rulePurpose{"purpose", B::Purpose, {}, {}, purpose};
// Having no bit, this rule names its own field and control, POLE104 and DBE104.
const PaymentOrderRule ruleBudgetCode{"field 104: empty or 20 characters", std::nullopt,
                                      dokf::POLE104, "DBE104", budgetClassification};
const PaymentOrderRule rule101{"field 101", B::PayerStatus, {}, {}, payerStatus};
const PaymentOrderRule rule105{"field 105", B::Okato, {}, {}, okato};
const PaymentOrderRule rule106{"field 106", B::PaymentBasis, {}, {}, paymentBasis};
const PaymentOrderRule rule107{"field 107", B::TaxPeriod, {}, {}, taxPeriod};
const PaymentOrderRule rule108{"field 108", std::nullopt, dokf::POLE108, "DBE108", taxDocNumber};
const PaymentOrderRule rule109{"field 109", B::TaxDocDate, {}, {}, taxDocDate};
const PaymentOrderRule rule110{"field 110", B::PaymentType, {}, {}, taxPaymentType};

}  // namespace

// Finds the rule's bit among checkedFields; a rule without a bit, or with a bit not listed there,
// returns its own field.
const char* PaymentOrderRule::fieldName() const {
    for (const CheckedField& f : checkedFields()) {
        if (bit == f.bit) return f.field;
    }
    return field;
}

const char* PaymentOrderRule::controlName() const {
    for (const CheckedField& f : checkedFields()) {
        if (bit == f.bit) return f.control;
    }
    return control;
}

RuleVerdict RunRule(const PaymentOrderRule& rule, PaymentOrder& order, RuleContext& ctx) {
    // Only Error becomes a verdict, with its text under "Ошибка"; any other exception, such as
    // std::logic_error, leaves RunRule.
    try {
        return rule.judge(order, ctx);
    } catch (const Error& e) {
        return RuleVerdict::fail(e.what(), "Ошибка");
    }
}

const std::vector<PaymentOrderRule>& FullCheckRules() {
    // Rules run in this order, and the bank rule must come before the key rule, which reads
    // ctx.bankPassed. The repairing rules change the order as it is judged, so later rules see the
    // repaired values.
    static const std::vector<PaymentOrderRule> rules{
        {"number: 1 to 999999, not a multiple of 1000", B::Number, {}, {}, number},
        {"amount above zero", B::Amount, {}, {}, amount},
        {"payer: the client's requisites", std::nullopt, {}, {}, payer},
        ruleInn,
        ruleName,
        ruleBank,
        ruleLength,
        ruleKey,
        ruleChapter,
        rulePurpose,
        {"document date", B::Date, {}, {}, documentDate},
        {"payment kind 001 to 004", B::PaymentKind, {}, {}, paymentKind},
        {"document kind 01", std::nullopt, {}, {}, documentKind},
        {"priority 1 to 5", B::Priority, {}, {}, priority},
        {"payment term", B::Term, {}, {}, term},
        ruleBudgetCode,
        rule101,
        rule105,
        rule106,
        rule107,
        rule108,
        rule109,
        rule110,
    };
    return rules;
}

const std::vector<PaymentOrderRule>& EditorSaveRules() {
    // This is the order in which the save refuses. Number, date and amount come first, then the
    // BIC, the payer account and the payee account. The directory lookup comes before ruleBank,
    // and ruleKey after it. The duplicate check follows the purpose, and the tax fields come last.
    // taxBudgetClassification follows field 101, so a tax payment without a code is refused here
    // but not by the full check.
    static const std::vector<PaymentOrderRule> rules{
        {"number: 1 to 999999", B::Number, {}, {}, typedNumber},
        {"document date", B::Date, {}, {}, typedDate},
        {"amount above zero", B::Amount, {}, {}, typedAmount},
        {"payee BIC entered", B::PayeeBank, {}, {}, payeeBicEntered},
        {"payee BIC in the bank directory", B::PayeeBank, {}, {}, payeeBicKnown},
        {"payer account: the client's", std::nullopt, dokf::PAYER.account, "DBEdit3",
         payerAccountIsClients},
        {"payee account entered", B::PayeeAccount, {}, {}, payeeAccountEntered},
        ruleLength,
        {"payee: a partner of the directory", std::nullopt, {}, {}, payeeInDirectory},
        ruleBank,
        ruleKey,
        ruleInn,
        ruleName,
        ruleBudgetCode,
        ruleChapter,
        rulePurpose,
        {"no duplicate", std::nullopt, dokf::NPP, "edNumber", notDuplicate},
        {"purpose: what the row stores", B::Purpose, {}, {}, purposeFits},
        rule101,
        {"field 104 of a tax payment: 20 characters", std::nullopt, dokf::POLE104, "DBE104",
         taxBudgetClassification},
        rule105,
        rule106,
        rule107,
        rule108,
        rule109,
        rule110,
    };
    return rules;
}

RuleVerdict JudgePayeeInn(std::string_view typed) {
    static constexpr const char* kCaption = "Ввод ИНН получателя";
    const std::string inn = trimmed(typed);
    // A value that is blank after trimming is refused first.
    if (inn.empty()) return RuleVerdict::fail("Не указан ИНН получателя!", kCaption);
    const std::size_t n = charCount(inn);
    if (n != 10 && n != 12)
        return RuleVerdict::fail("ИНН может быть 10 или 12 символов !", kCaption, false);
    std::string error;
    // CheckInn's own error text is shown as it is.
    if (!CheckInn(inn, error)) return RuleVerdict::fail(error, kCaption);
    return RuleVerdict::pass();
}

RuleVerdict JudgePayeeAccountChapter(std::string_view typed) {
    const std::string account = trimmed(typed);
    // A wrong length passes here and is left to the length rule; a first character of '8' or '9'
    // fails.
    if (charCount(account) != kRuleAccountLength || (account[0] >= '0' && account[0] <= '7'))
        return RuleVerdict::pass();
    return RuleVerdict::fail("Счет получателя должен соответствовать главе 1 Плана счетов!");
}

RuleVerdict JudgePayerAccount(data::Dataset& sprMain, std::string_view account) {
    static constexpr const char* kMessage =
        "Недопустимый счет плательщика! Проверьте настройку реквизитов организации.";
    // The client row is the first row. An empty table or a different account is refused, with both
    // sides trimmed before the comparison.
    sprMain.first();
    if (!sprMain.isEmpty() && trimmed(sprMain.text("NSCHPL")) == trimmed(account))
        return RuleVerdict::pass();
    return RuleVerdict::fail(kMessage, "Ошибка");
}

const char* BankStateCaption(const BankStateNotice& notice) {
    return notice.stops ? "Ошибка" : "Внимание";
}

const BankStateNotice* FindBankStateNotice(std::string_view real) {
    // Six states stop the save and two, "ИНФО" and "ИСКЛ", only warn; the array is static, so the
    // returned pointer stays valid.
    static constexpr BankStateNotice kNotices[] = {
        {"БЛОК", "По данным Банка России для выбранного банка расчеты блокированы!", true},
        {"ВАДМ", "По данным Банка России для выбранного банка назначена временная администрация!",
         true},
        {"ЗСЧТ", "По данным Банка России для выбранного банка закрыт счет!", true},
        {"ИЗМР", "По данным Банка России для выбранного банка прекращены расчетные операции!",
         true},
        {"ЛИКВ", "По данным Банка России для выбранного банка назначена ликвидационная комиссия!",
         true},
        {"ОТЗВ", "По данным Банка России у выбранного банка отозвана лицензия!", true},
        {"ИНФО", "По данным Банка России у выбранного банка предстоит прекращение расчетов!",
         false},
        {"ИСКЛ", "По данным Банка России у выбранного банка начат процесс ликвидации!", false},
    };
    // The directory's REAL value is trimmed, and a blank or unlisted state gives nullptr, meaning
    // no notice.
    const std::string state = trimmed(real);
    for (const BankStateNotice& n : kNotices) {
        if (state == n.real) return &n;
    }
    return nullptr;
}

}  // namespace lv::rubdocs
