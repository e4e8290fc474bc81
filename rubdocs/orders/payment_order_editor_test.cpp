/*
 * Tests the payment-order editor's helper functions and its save. The helpers are checked on typed
 * shorthand, VAT lines, purpose hints and the tax-period mask. The EditorSave fixture builds a
 * workspace with banks, payer statuses and an open DOK table, and each test drives
 * SavePaymentOrder with a goodOrder that passes every rule, changed in one way. Results are read
 * from the outcome, from the prompt's recorded messages and beeps, and from the tables after the
 * save. The last tests run the full check over the same documents to show where it agrees with the
 * editor and where it does not.
 */
#include "rubdocs/orders/payment_order_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/documents/dataset_test_util.h"
#include "core/documents/dok_fields.h"
#include "platform/xbase/xbase_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/orders/payment_order_check.h"
#include "rubdocs/orders/payment_order_rules.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace dokf = core::dokf;

// The bank every good order pays to; SetUp adds it without a state string, so the bank rule passes
// it with no notice.
constexpr const char* kEditorPayeeBic = "044525225";
// Added with the state "ОТЗВ", which FindBankStateNotice marks as stopping, so the bank rule
// refuses it.
constexpr const char* kRevokedBic = "044525999";
// Added with the state "ИНФО", a notice that warns but lets the save go on.
constexpr const char* kInfoBic = "044525998";
// A 20-character budget code, used where a case must get past the budget-code rules to reach a
// later tax field.
constexpr const char* kBudgetCode = "18210102010011000110";

// Gives the account with the control digit that matches the BIC; a payee moved to another BIC is
// keyed again with it, so the control-key rule still passes.
std::string keyedWithBic(const std::string& bic, const std::string& account) {
    return testing::withAccountKey(bic, account);
}

TEST(PayeeAccount, ShorthandFillsZerosAtTheLastPoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"12345.678", "12345000000000000678"},
        {"12345,678", "12345000000000000678"},
        {" 407 02.810.5 ", "40702810000000000005"},
        {"40702810400000012345", "40702810400000012345"},
        {"4070 2810 4000 0001 2345", "40702810400000012345"},
        {"1234567890123.4567890", "12345678901234567890"},
    };
    for (const auto& [typed, account] : cases)
        EXPECT_EQ(ExpandPayeeAccount(typed), account) << typed;
}

TEST(VatLine, WrittenWithAPointAndEmptiedForTaxPayments) {
    const auto amount = Money::parse("1000.00");
    // The VAT is taken out of an amount that already includes it: 1000.00 × 18 / 118 = 152.54, 110
    // × 10 / 110 = 10.00, and 0.05 × 20 / 120 ≈ 0.0083 rounds to 0.01.
    EXPECT_EQ(VatLine({false, false, true, 18}, amount), "НДС 152.54 р.");
    EXPECT_EQ(VatLine({false, false, true, 10}, Money::parse("110")), "НДС 10.00 р.");
    EXPECT_EQ(VatLine({false, false, true, 20}, Money::parse("0.05")), "НДС 0.01 р.");
    // A cleared third flag, a zero rate, a zero amount and no amount at all each give the "not
    // provided" line.
    EXPECT_EQ(VatLine({false, false, false, 18}, amount), "НДС не предусмотрен.");
    EXPECT_EQ(VatLine({false, false, true, 0}, amount), "НДС не предусмотрен.");
    EXPECT_EQ(VatLine({false, false, true, 18}, Money()), "НДС не предусмотрен.");
    EXPECT_EQ(VatLine({false, false, true, 18}, std::nullopt), "НДС не предусмотрен.");
    // With the first flag set the line is empty, unless the second flag is set too, which brings
    // the VAT text back.
    EXPECT_EQ(VatLine({true, false, true, 18}, amount), "");
    EXPECT_EQ(VatLine({true, true, true, 18}, amount), "НДС 152.54 р.");
}

// 150 characters break into lines of 70, 70 and 10, and with the last argument true the VAT line
// follows on a line of its own.
TEST(VatLine, PurposeHintInLinesOfSeventy) {
    const std::string purpose(150, 'a');
    EXPECT_EQ(PurposeHint(purpose, "НДС 1.00 р.", true),
              std::string(70, 'a') + '\n' + std::string(70, 'a') + '\n' + std::string(10, 'a') +
                  "\nНДС 1.00 р.");
    // Without the VAT line, 300 characters are cut to three lines of 70, which gives 210
    // characters plus two breaks.
    EXPECT_EQ(charCount(PurposeHint(std::string(300, 'b'), "", false)), 212u);  // 210 + 2 breaks
}

// The mask follows the new status: "06", "16" and "19" take the customs-code mask and the others
// the tax-period mask. The period is cleared whenever the kind of status changes, with a blank
// status counting as a kind of its own: "" to "01" clears it, "01" to "02" and "16" to "19" keep
// it. VAT is cleared for any non-blank new status, and the budget fields are cleared for a blank
// one.
TEST(TaxPeriodMask, FollowsThePayerStatusKind) {
    struct Case {
        const char* from;
        const char* to;
        bool clearPeriod;
        const char* mask;
        bool clearVat;
        bool clearBudget;
    };
    const Case cases[] = {
        {"", "01", true, kTaxPeriodMask, true, false},
        {"01", "02", false, kTaxPeriodMask, true, false},
        {"01", "06", true, kCustomsCodeMask, true, false},
        {"16", "19", false, kCustomsCodeMask, true, false},
        {"19", "08", true, kTaxPeriodMask, true, false},
        {"08", "", true, kTaxPeriodMask, false, true},
        {"", "", false, kTaxPeriodMask, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const TaxPeriodMaskChange m = SetTaxPeriodMask(c.from, c.to, false);
        EXPECT_EQ(m.clearPeriod, c.clearPeriod);
        EXPECT_STREQ(m.mask, c.mask);
        EXPECT_EQ(m.clearVat, c.clearVat);
        EXPECT_EQ(m.clearBudget, c.clearBudget);
    }
    // A true last argument leaves clearVat off even when a status is set.
    EXPECT_FALSE(SetTaxPeriodMask("", "01", true).clearVat);
    // Payment kinds are three-digit codes: 3 becomes "003", "002" sits at position 2, and a blank
    // code sits at 0.
    EXPECT_EQ(PaymentKindCode(3), "003");
    EXPECT_EQ(PaymentKindPosition("002"), 2);
    EXPECT_EQ(PaymentKindPosition(""), 0);
}

// A workspace with the payee's banks, the budget directories' standard rows and an open DOK.
class EditorSave : public ::testing::Test {
  protected:
    // Three banks (plain, stopped and warning) and the payer statuses "01" and "06", so statuses
    // such as "99" or "77" fail the status directory; DOK is opened last so that tests can append
    // rows.
    void SetUp() override {
        w.addBank(kEditorPayeeBic);
        w.addBank(kRevokedBic, "ОТЗВ");
        w.addBank(kInfoBic, "ИНФО");
        for (const char* s : {"01", "06"}) {
            testing::DocWorkspace::appendRow(w.dm.DSprStat, [&](data::Dataset& d) {
                d.setText("KOD", s);
                d.setText("TEXT", "статус");
            });
        }
        w.dm.DDok.open();
    }
    void TearDown() override {
        // DOK is closed only if it is still open, because the mapping test closes it itself; every
        // test must then leave the prompt with no recorded problems.
        if (w.dm.DDok.isOpen()) w.dm.DDok.close();
        EXPECT_TRUE(w.prompt.problems().empty()) << w.prompt.problems();
    }

    // The payer comes from the first client row, so the payer-account rule passes. 1180.00 with
    // 18% VAT inside gives 1180 × 18 / 118 = 180.00, the line written here. The date equals the
    // work date that save passes in.
    PaymentOrder goodOrder() {
        PaymentOrder o;
        data::OpenForScope m(w.dm.DSprMain);
        w.dm.DSprMain.first();
        o.payer = ClientRequisites(w.dm.DSprMain);
        o.number = 42;
        o.date = *Date::fromYmd(2026, 3, 5);
        o.amount = Money::parse("1180.00");
        o.paymentKind = "003";
        o.priority = "5";
        o.payee.inn = "7830002293";
        o.payee.name = "ООО Получатель";
        o.payee.bic = kEditorPayeeBic;
        o.payee.account = keyedWithBic(kEditorPayeeBic, "40702810000000012345");
        o.purpose = "Оплата по счету № 17";
        o.vatLine = "НДС 180.00 р.";
        return o;
    }

    // A new order needs a fresh row in insert state before saving; save alone serves a row the
    // test has already put into edit.
    EditorSaveOutcome saveNew(const PaymentOrder& o) {
        w.dm.DDok.append();
        return save(o);
    }
    // The settings carry the work date 05.03.2026 and a false flag, the same values the full check
    // gets further below.
    EditorSaveOutcome save(const PaymentOrder& o) {
        return SavePaymentOrder(EditorTables::of(w.dm), {*Date::fromYmd(2026, 3, 5), false}, o,
                                w.prompt);
    }

    testing::DocWorkspace w;
};

// The save's checks in their order: each case breaks one thing of a good order, and the save
// stops there with its control, message and caption, writing nothing. No refusal is silent: the
// message names the field and what is wrong with it.
TEST_F(EditorSave, ChecksInOrderWithTheirControlAndMessage) {
    using Edit = std::function<void(PaymentOrder&)>;
    // Each case names the change, the control the save should focus, the message text and caption,
    // and whether a beep sounds.
    struct Case {
        const char* what;
        Edit edit;
        const char* focus;
        const char* message;
        const char* caption;
        bool beep;
    };
    // A chapter-8 account keyed with the right digit, so only the chapter rule can refuse it.
    const std::string chapter8 = keyedWithBic(kEditorPayeeBic, "80702810000000012345");
    // The cases follow EditorSaveRules: each one passes every earlier rule and breaks the next.
    // For example, the 19-character budget code is refused by the "empty or 20" rule before the
    // payer status is judged, while the blank code on a tax payment is only caught by the
    // tax-payment rule further on.
    const Case cases[] = {
        {"number", [](PaymentOrder& o) { o.number.reset(); }, "edNumber",
         "Некорректный номер документа! Повторите ввод.", "Не могу принять номер документа", true},
        {"number zero", [](PaymentOrder& o) { o.number = 0; }, "edNumber",
         "Номер документа не должен быть нулем! Повторите ввод.", "Не могу принять номер документа",
         true},
        {"number above 999999", [](PaymentOrder& o) { o.number = 1000000; }, "edNumber",
         "Некорректный номер документа! Повторите ввод.", "Не могу принять номер документа", true},
        {"date", [](PaymentOrder& o) { o.date = Date(); }, "meData",
         "Неверная дата документа! Введите дату в виде ДД.ММ.ГГГГ.", "Ошибка", true},
        {"amount", [](PaymentOrder& o) { o.amount = Money(); }, "dbeSumma",
         "Сумма не может быть нулевой !", "Ввод суммы документа", true},
        {"amount negative", [](PaymentOrder& o) { o.amount = Money::parse("-1"); }, "dbeSumma",
         "Сумма не может быть отрицательной !", "Ввод суммы документа", true},
        {"amount past the column",
         [](PaymentOrder& o) { o.amount = Money::parse("1000000000000.00"); }, "dbeSumma",
         "Сумма не может быть больше 999 999 999 999.99 !", "Ввод суммы документа", true},
        {"BIC empty", [](PaymentOrder& o) { o.payee.bic.clear(); }, "DBEdit7",
         "Не указан БИК банка получателя!", "Ошибка", true},
        {"BIC unknown", [](PaymentOrder& o) { o.payee.bic = "044525000"; }, "DBEdit7",
         "Банк получателя с таким БИК не найден в справочнике банков!", "Ошибка", true},
        {"payer account", [](PaymentOrder& o) { o.payer.account = "40702810000000000001"; },
         "DBEdit3", "Недопустимый счет плательщика! Проверьте настройку реквизитов организации.",
         "Ошибка", true},
        {"payee account empty", [](PaymentOrder& o) { o.payee.account.clear(); }, "dbeSchetPol",
         "Не указан счет получателя!", "Ошибка", true},
        {"payee account short", [](PaymentOrder& o) { o.payee.account.resize(19); }, "dbeSchetPol",
         "Счет получателя должен состоять из 20 цифр!", "Ошибка", true},
        {"bank revoked",
         [](PaymentOrder& o) {
             o.payee.bic = kRevokedBic;
             o.payee.account = keyedWithBic(kRevokedBic, o.payee.account);
         },
         "DBEdit7", "По данным Банка России у выбранного банка отозвана лицензия!", "Ошибка", true},
        {"control key",
         [](PaymentOrder& o) { o.payee.account[8] = o.payee.account[8] == '1' ? '2' : '1'; },
         "dbeSchetPol",
         "Недопустимый контрольный разряд! Проверьте счет получателя и БИК его банка.", "Ошибка",
         true},
        {"INN empty", [](PaymentOrder& o) { o.payee.inn = " "; }, "dbeInnPol",
         "Не указан ИНН получателя!", "Ввод ИНН получателя", true},
        {"INN length", [](PaymentOrder& o) { o.payee.inn = "78300022931"; }, "dbeInnPol",
         "ИНН может быть 10 или 12 символов !", "Ввод ИНН получателя", false},
        {"INN digits", [](PaymentOrder& o) { o.payee.inn = "7830002294"; }, "dbeInnPol",
         "Неверное значение ИНН ЮЛ", "Ввод ИНН получателя", true},
        {"payee name", [](PaymentOrder& o) { o.payee.name = "  "; }, "edPol",
         "Не указано наименование получателя!", "Ошибка", true},
        {"budget code",
         [](PaymentOrder& o) {
             // Status "01" is in the status directory, so only the 19-character code is at fault.
             o.budget.payerStatus = "01";
             o.budget.classification = "1821010201001100011";
         },
         "DBE104", "КБК должен быть 20-ти разрядным! Необходимо отредактировать документ!",
         "Ошибка", true},
        {"chapter", [&](PaymentOrder& o) { o.payee.account = chapter8; }, "dbeSchetPol",
         "Счет получателя должен соответствовать главе 1 Плана счетов!", "Ошибка", true},
        {"purpose empty", [](PaymentOrder& o) { o.purpose = " "; }, "edNazn",
         "Не указано назначение платежа!", "Ошибка", true},
        {"purpose too long", [](PaymentOrder& o) { o.purpose = std::string(190, 'x'); }, "edNazn",
         "Недопустимая длина назначения платежа!", "Ошибка", true},
        {"payer status", [](PaymentOrder& o) { o.budget.payerStatus = "99"; }, "DBE101",
         "Статус плательщика (поле 101) не найден в справочнике показателей статуса "
         "плательщика!",
         "Ошибка", true},
        {"budget code empty for a tax payment",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = "  ";
         },
         "DBE104", "КБК должен быть 20-ти разрядным! Необходимо отредактировать документ!",
         "Ошибка", true},
        {"OKATO",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = kBudgetCode;
             o.budget.okato = "4528656";
         },
         "DBE105",
         "ОКАТО должно иметь значение \"0\" или быть 11-ти разрядным! Необходимо отредактировать "
         "документ!",
         "Ошибка", true},
        {"tax period",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = kBudgetCode;
             // With status "01" this text is judged as a tax period; the next case, with status
             // "06", gets the customs message for the same text.
             o.budget.period = "КВ.05.2026";
         },
         "ME107", "Недопустимое значение налогового периода (поле 107)!", "Ошибка", true},
        {"customs code",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "06";
             o.budget.classification = kBudgetCode;
             o.budget.period = "КВ.05.2026";
         },
         "ME107", "Недопустимый код таможенного органа (поле 107)!", "Ошибка", true},
        {"tax document date",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = kBudgetCode;
             // The 31st of February is no date, so field 109 fails.
             o.budget.docDate = "31.02.2026";
         },
         "ME109", "Недопустимая дата документа (поле 109)!", "Ошибка", true},
        {"payment type",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = kBudgetCode;
             o.budget.paymentType = "ZZ";
         },
         "DBE110", "Тип платежа (поле 110) не найден в справочнике типов налоговых платежей!",
         "Ошибка", true},
    };
    // The row count is taken before the loop; each refused case cancels its appended row, so the
    // count must come back unchanged.
    const std::int64_t rows = w.dm.DDok.recordCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaymentOrder o = goodOrder();
        c.edit(o);
        // The message count and beep count are taken before each save, so each case is judged only
        // by what it added.
        const std::size_t shown = w.prompt.messages().size();
        const int beeps = w.prompt.beeps();
        const EditorSaveOutcome r = saveNew(o);
        EXPECT_EQ(r.result, EditorSaveResult::Refused);
        EXPECT_EQ(r.focus, c.focus);
        // Only the control-key refusal asks for the field to be painted red.
        EXPECT_EQ(r.paintRed, std::string(c.what) == "control key");
        // The INN-length case is the only one that refuses without a beep.
        EXPECT_EQ(w.prompt.beeps() - beeps, c.beep ? 1 : 0);
        ASSERT_EQ(w.prompt.messages().size(), shown + 1);
        EXPECT_EQ(w.prompt.messages().back().text, c.message);
        EXPECT_EQ(w.prompt.messages().back().caption, c.caption);
        EXPECT_EQ(w.prompt.messages().back().icon, PromptIcon::Error);
        // A refusal leaves the appended row in insert state, so the user can go on editing.
        EXPECT_EQ(w.dm.DDok.state(), data::DatasetState::Insert) << "the row stays as it was";
        if (w.dm.DDok.isEditing()) w.dm.DDok.cancel();
    }
    EXPECT_EQ(w.dm.DDok.recordCount(), rows);
}

// Rows set to "0", "2" or "3" are not saved over: the save returns Cancelled, ends the edit, and
// the stored row reads back as it was.
TEST_F(EditorSave, DocumentsInAStateItCannotSaveCancelAndStayUnchanged) {
    int number = 300;
    for (const char* state : {"0", "2", "3"}) {
        SCOPED_TRACE(state);
        PaymentOrder o = goodOrder();
        // Each order gets its own number, so it is no duplicate of the one saved before it.
        o.number = ++number;
        ASSERT_EQ(saveNew(o).result, EditorSaveResult::Saved);
        w.dm.DDok.edit();
        w.dm.DDok.setText(dokf::SOOB1, state);
        w.dm.DDok.post();
        const PaymentOrder before = readPaymentOrder(w.dm.DDok);
        w.dm.DDok.edit();
        PaymentOrder changed = goodOrder();
        changed.number = 77;
        changed.purpose = "Другое";
        EXPECT_EQ(save(changed).result, EditorSaveResult::Cancelled);
        EXPECT_FALSE(w.dm.DDok.isEditing());
        // refresh rereads the stored row, so the comparison sees what the table holds rather than
        // the edit buffer.
        w.dm.DDok.refresh();
        EXPECT_EQ(readPaymentOrder(w.dm.DDok), before);
    }
}

// An "ИНФО" bank gives exactly one Warning under "Внимание", and the order is still saved.
TEST_F(EditorSave, BankStatesInfoWarnsAndSavesRevokedRefuses) {
    PaymentOrder o = goodOrder();
    o.payee.bic = kInfoBic;
    // Keyed again for the new BIC, so the control digit still matches.
    o.payee.account = keyedWithBic(kInfoBic, o.payee.account);
    EXPECT_EQ(saveNew(o).result, EditorSaveResult::Saved);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text,
              "По данным Банка России у выбранного банка предстоит прекращение расчетов!");
    EXPECT_EQ(w.prompt.messages()[0].caption, "Внимание");
    EXPECT_EQ(w.prompt.messages()[0].icon, PromptIcon::Warning);
    // The payee's bank requisites come from the directory.
    EXPECT_EQ(w.dm.DDok.text("GORPOL"), "Москва");
    EXPECT_EQ(w.dm.DDok.text("BANKPOL1"), "филиал");
}

// The purpose limit does not depend on the VAT line: 189 characters save even with 21 VAT
// characters after them, while 190 or more are refused. The two refusals are the two messages
// counted at the end.
TEST_F(EditorSave, PurposeIsRefusedWhenTheRowCannotHoldIt) {
    struct Case {
        std::size_t purpose;
        std::size_t vat;
        bool saved;
    };
    // What used to pass on the sum of both (209) but lost the purpose's tail now stops.
    const Case cases[] = {{189, 19, true}, {189, 21, true}, {190, 19, false}, {200, 15, false}};
    // Numbers rise per case, so no case is a duplicate of an order already saved.
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        PaymentOrder o = goodOrder();
        o.number = ++number;
        // The last character is "№", which reads back as "N".
        o.purpose = testing::repeated(c.purpose - 1, "ж") + "№";
        o.vatLine = std::string(c.vat, 'v');
        const EditorSaveOutcome r = saveNew(o);
        EXPECT_EQ(r.result, c.saved ? EditorSaveResult::Saved : EditorSaveResult::Refused);
        if (!c.saved) {
            // The refused row is cancelled so that the next append starts clean.
            w.dm.DDok.cancel();
            continue;
        }
        const PaymentOrder back = readPaymentOrder(w.dm.DDok);
        EXPECT_EQ(back.purpose, testing::repeated(c.purpose - 1, "ж") + "N");
        EXPECT_EQ(back.vatLine, o.vatLine);
    }
    EXPECT_EQ(w.prompt.messages().size(), 2u);
}

// Two goodOrders match in every requisite, so the second one is refused with the duplicate
// message.
TEST_F(EditorSave, DuplicateIsRefusedUnlessTheOtherWasRefused) {
    ASSERT_EQ(saveNew(goodOrder()).result, EditorSaveResult::Saved);
    EXPECT_EQ(saveNew(goodOrder()).result, EditorSaveResult::Refused);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text,
              "Уже существует документ с такими же реквизитами (№, дата, Счет ДТ, БИК ДТ, Счет "
              "КТ, БИК КТ, Сумма)");
    w.dm.DDok.cancel();
    // Saving the same document again is no duplicate of itself.
    w.dm.DDok.last();
    w.dm.DDok.edit();
    EXPECT_EQ(save(goodOrder()).result, EditorSaveResult::Saved);
    // A refused document does not count.
    w.dm.DDok.edit();
    // "4" marks the stored row as refused; an identical new order then saves.
    w.dm.DDok.setText(dokf::SOOB1, "4");
    w.dm.DDok.post();
    EXPECT_EQ(saveNew(goodOrder()).result, EditorSaveResult::Saved);
}

// The first save gets a day sequence number above 0 and writes it to NPPFOR and to the client
// row's NDOK, with the order number 42 in NPP. Saving the same row again returns 0 and leaves
// NPPFOR as it was.
TEST_F(EditorSave, SecondSaveKeepsTheDaySequenceAndUnknownPayeesJoinTheDirectory) {
    const EditorSaveOutcome first = saveNew(goodOrder());
    ASSERT_EQ(first.result, EditorSaveResult::Saved);
    EXPECT_GT(first.daySequenceNumber, 0);
    EXPECT_EQ(w.dm.DDok.integer(dokf::NPPFOR), first.daySequenceNumber);
    {
        data::OpenForScope m(w.dm.DSprMain);
        w.dm.DSprMain.first();
        EXPECT_EQ(w.dm.DSprMain.integer("NPP"), 42);
        EXPECT_EQ(w.dm.DSprMain.integer("NDOK"), first.daySequenceNumber);
    }
    w.dm.DDok.edit();
    const EditorSaveOutcome second = save(goodOrder());
    ASSERT_EQ(second.result, EditorSaveResult::Saved);
    EXPECT_EQ(second.daySequenceNumber, 0);
    EXPECT_EQ(w.dm.DDok.integer(dokf::NPPFOR), first.daySequenceNumber);
    data::OpenForScope k(w.dm.dSprKlid);
    // The payee unknown at the first save was added then; the second save finds it, so the
    // directory still holds one row.
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 1) << "found the second time";
    w.dm.dSprKlid.first();
    EXPECT_EQ(w.dm.dSprKlid.text("NAMEPL"), "ООО Получатель");
}

// The widest amount the column holds is saved whole (one past it is refused: see the checks).
TEST_F(EditorSave, TheWidestAmountIsSavedWhole) {
    PaymentOrder o = goodOrder();
    o.amount = Money::parse("999999999999.99");
    EXPECT_EQ(saveNew(o).result, EditorSaveResult::Saved);
    w.dm.DDok.first();
    EXPECT_EQ(w.dm.DDok.value("SUMDOK").asMoney(), Money::fromKopecks(99'999'999'999'999));
}

// The post fails before writing. The save returns WriteFailed and shows one message, the table's
// line followed by the failure's text. DOK gets no row and the partner directory gets no payee.
TEST_F(EditorSave, AWriteErrorIsReportedAndTellsTheListItFailed) {
    core::testing::FailingPostDataset dok(w.dm.DDok);
    dok.append();
    dok.failNextPost(core::testing::FailingPostDataset::Failure::BeforeWrite);
    EditorTables t = EditorTables::of(w.dm);
    // The same tables in EditorTables' order, with only DOK swapped for the failing wrapper.
    EditorTables failing{dok,        t.sprMain, t.bank,    t.sprStat,
                         t.sprOsnov, t.sprTip,  t.sprKlid, t.dokPath};
    const EditorSaveOutcome r =
        SavePaymentOrder(failing, {*Date::fromYmd(2026, 3, 5), false}, goodOrder(), w.prompt);
    EXPECT_EQ(r.result, EditorSaveResult::WriteFailed);
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages()[0].text, "Ошибка при записи данных Dok.dbf\nЗапись не удалась");
    EXPECT_EQ(w.dm.DDok.recordCount(), 0);
    data::OpenForScope k(w.dm.dSprKlid);
    EXPECT_EQ(w.dm.dSprKlid.recordCount(), 0) << "no partner for a document not written";
}

// A bank directory that cannot be read refuses the save with the table's error; a logic error
// inside a rule is a fault of the program, not a refusal: it leaves the save, which writes
// nothing.
TEST_F(EditorSave, AFailedTableRefusesAndAProgramFaultLeavesTheSave) {
    // Both kinds are thrown from the bank directory's first(). An Error becomes a refusal carrying
    // its text, while a logic_error passes out of SavePaymentOrder with no message shown.
    for (const bool programFault : {false, true}) {
        SCOPED_TRACE(programFault ? "logic error" : "table error");
        core::testing::FaultyReadDataset bank(w.dm.DBank);
        bank.onFirst = [programFault] {
            if (programFault) throw std::logic_error("a fault of the rule");
            throw Error("Таблица недоступна");
        };
        const EditorTables t = EditorTables::of(w.dm);
        const EditorTables spoiled{t.dok,      t.sprMain, bank,      t.sprStat,
                                   t.sprOsnov, t.sprTip,  t.sprKlid, t.dokPath};
        const std::size_t shown = w.prompt.messages().size();
        w.dm.DDok.append();
        if (programFault) {
            EXPECT_THROW(SavePaymentOrder(spoiled, {*Date::fromYmd(2026, 3, 5), false}, goodOrder(),
                                          w.prompt),
                         std::logic_error);
            EXPECT_EQ(w.prompt.messages().size(), shown);
        } else {
            const EditorSaveOutcome r = SavePaymentOrder(
                spoiled, {*Date::fromYmd(2026, 3, 5), false}, goodOrder(), w.prompt);
            EXPECT_EQ(r.result, EditorSaveResult::Refused);
            ASSERT_EQ(w.prompt.messages().size(), shown + 1);
            EXPECT_EQ(w.prompt.messages().back().text, "Таблица недоступна");
        }
        // The row is cancelled if it is still editing; in both runs no row is written.
        if (w.dm.DDok.isEditing()) w.dm.DDok.cancel();
        EXPECT_EQ(w.dm.DDok.recordCount(), 0);
    }
}

// What the save writes, read back from DOK.DBF by an independent reader.
TEST_F(EditorSave, WriteMappingReadBackByAnIndependentReader) {
    // The test is skipped when python3 cannot import dbfread.
    std::string out;
    if (xbase::test::runProgram({"/usr/bin/python3", "-c", "import dbfread"}, out) != 0)
        GTEST_SKIP() << "python3-dbfread missing";
    PaymentOrder o = goodOrder();
    // 35 + 125 = 160 characters, expected back as 35 in POL1 and 125 in POL2.
    o.payee.name = testing::repeated(35, "А") + testing::repeated(125, "Б");  // 160 characters
    // 62 + 1 + 63 + 63 = 189 characters, the most a purpose may hold. They are expected as 63 in
    // each of INFO1 to INFO3, with INFO4 empty.
    o.purpose =
        testing::repeated(62, "п") + "№" + testing::repeated(63, "р") + testing::repeated(63, "с");
    o.paymentKind = PaymentKindCode(2);
    o.term = Date();
    o.payee.kpp = "773601001";
    // A tax payment with status "01": the blank budget fields and the empty date mask are each
    // expected back as "0".
    o.budget = {"01", "18210102010011000110", "", "", "МС.03.2026", "", "  .  .    ", ""};
    // The controller's signature and key and the refusal code set below are not kept: KODOTK reads
    // back empty, and KLUCH2 and IDKLUCH2 read back as "0".
    o.vatLine = {};
    o.controllerSignature = "ABC";
    o.controllerKey = 7;
    o.refusalCode = "12";
    const EditorSaveOutcome saved = saveNew(o);
    ASSERT_EQ(saved.result, EditorSaveResult::Saved);
    // DOK is closed before another process reads DOK.DBF.
    w.dm.DDok.close();

    // Reads the first record in cp866 with strict decoding, so an unencodable character fails the
    // run, and prints each field as NAME=value, with dates as DD.MM.YYYY and None as empty.
    const std::string script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp866', char_decode_errors='strict')
r = list(t)[0]
for f in sys.argv[2:]:
    v = r[f]
    print(f + '=' + ('' if v is None else (v.strftime('%d.%m.%Y') if hasattr(v, 'strftime') else str(v))))
)";
    const std::vector<std::string> fields = {
        "POL1",    "POL2",    "INFO1",   "INFO2",   "INFO3",   "INFO4",    "KODPL",
        "SROKPL",  "DATFOR",  "KODDOK",  "KODOTK",  "KLUCH2",  "IDKLUCH2", "SOOB1",
        "NPPFOR",  "POLE101", "POLE104", "POLE105", "POLE106", "POLE107",  "POLE108",
        "POLE109", "POLE110", "KPPPOL",  "NSCHPL",  "BANKPOL", "SUMDOK"};
    std::vector<std::string> args = {"/usr/bin/python3", "-c", script,
                                     (w.basesDir() / "DOK.DBF").string()};
    args.insert(args.end(), fields.begin(), fields.end());
    ASSERT_EQ(xbase::test::runProgram(args, out), 0) << out;
    std::map<std::string, std::string> got;
    std::istringstream lines(out);
    // Lines without '=' are skipped; a field missing from the output reads as empty through
    // got[field].
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) got[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // SROKPL shows the work date although the term was null, and SUMDOK is the str of the float
    // dbfread returns.
    const std::map<std::string, std::string> want = {
        {"POL1", testing::repeated(35, "А")},
        {"POL2", testing::repeated(125, "Б")},
        {"INFO1", testing::repeated(62, "п") + 'N'},
        {"INFO2", testing::repeated(63, "р")},
        {"INFO3", testing::repeated(63, "с")},
        {"INFO4", ""},
        {"KODPL", "002"},
        {"SROKPL", "05.03.2026"},
        {"DATFOR", "05.03.2026"},
        {"KODDOK", "01"},
        {"KODOTK", ""},
        {"KLUCH2", "0"},
        {"IDKLUCH2", "0"},
        {"SOOB1", "1"},
        {"NPPFOR", std::to_string(saved.daySequenceNumber)},
        {"POLE101", "01"},
        {"POLE104", "18210102010011000110"},
        {"POLE105", "0"},
        {"POLE106", "0"},
        {"POLE107", "МС.03.2026"},
        {"POLE108", "0"},
        {"POLE109", "0"},
        {"POLE110", "0"},
        {"KPPPOL", "773601001"},
        {"NSCHPL", testing::kClientAccount},
        {"BANKPOL", "Банк получателя"},
        {"SUMDOK", "1180.0"},
    };
    for (const auto& [field, value] : want) EXPECT_EQ(got[field], value) << field;
    // The unknown payee went to the directory with as much of the name as NAMEPL holds.
    data::OpenForScope k(w.dm.dSprKlid);
    w.dm.dSprKlid.first();
    // The directory keeps 159 of the name's 160 characters.
    EXPECT_EQ(w.dm.dSprKlid.text("NAMEPL"),
              testing::repeated(35, "А") + testing::repeated(124, "Б"));
    EXPECT_EQ(w.dm.dSprKlid.text("KPPPL"), "773601001");
}

// The rules the editor shares with the full check judge a document alike: for each document that
// breaks one shared rule, the full check fails that rule's item and the editor stops on its
// control.
TEST_F(EditorSave, EditorAndFullCheckGiveTheSameVerdict) {
    // Each case writes the order straight to DOK with SOOB1 set to "0" and runs the full check
    // over the table. It collects the controls of the failed bits, plus DBE104 when the
    // budget-code flag is set, and then saves the same order in the editor.
    struct Case {
        const char* what;
        std::function<void(PaymentOrder&)> edit;
        const char* control;
    };
    const Case cases[] = {
        {"good", [](PaymentOrder&) {}, nullptr},
        {"INN", [](PaymentOrder& o) { o.payee.inn = "7830002294"; }, "dbeInnPol"},
        {"name", [](PaymentOrder& o) { o.payee.name.clear(); }, "edPol"},
        {"bank",
         [](PaymentOrder& o) {
             o.payee.bic = kRevokedBic;
             o.payee.account = keyedWithBic(kRevokedBic, o.payee.account);
         },
         "DBEdit7"},
        {"key", [](PaymentOrder& o) { o.payee.account[8] = o.payee.account[8] == '1' ? '2' : '1'; },
         "dbeSchetPol"},
        {"chapter",
         [](PaymentOrder& o) {
             o.payee.account = keyedWithBic(kEditorPayeeBic, "90702810000000012345");
         },
         "dbeSchetPol"},
        {"purpose", [](PaymentOrder& o) { o.purpose.clear(); }, "edNazn"},
        {"status", [](PaymentOrder& o) { o.budget.payerStatus = "77"; }, "DBE101"},
        {"104",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = "123";
         },
         "DBE104"},
        {"period 06 with a customs code passes",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "06";
             o.budget.classification = kBudgetCode;
             // An 8-digit customs code is accepted in field 107 for status "06".
             o.budget.period = "10702020";
         },
         nullptr},
        {"109",
         [](PaymentOrder& o) {
             o.budget.payerStatus = "01";
             o.budget.classification = kBudgetCode;
             o.budget.docDate = "32.01.2026";
         },
         "ME109"},
    };
    const PaymentOrderCheckSettings full{*Date::fromYmd(2026, 3, 5), false};
    int number = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaymentOrder o = goodOrder();
        // Distinct numbers keep earlier posted rows from counting as duplicates.
        o.number = ++number;
        c.edit(o);
        w.dm.DDok.append();
        writePaymentOrder(o, w.dm.DDok);
        w.dm.DDok.setText(dokf::SOOB1, "0");
        w.dm.DDok.post();
        const PaymentOrderCheckResult checked =
            CheckPaymentOrder(PaymentOrderTables::of(w.dm), full);
        EXPECT_EQ(checked.passed, c.control == nullptr);
        std::vector<std::string> controls;
        for (const CheckedField& f : FailedFields(checked.bits)) controls.emplace_back(f.control);
        if (checked.budgetCodeFailed) controls.emplace_back("DBE104");
        w.dm.DDok.edit();
        const std::size_t shown = w.prompt.messages().size();
        const EditorSaveOutcome edited = save(o);
        if (c.control == nullptr) {
            EXPECT_TRUE(controls.empty());
            EXPECT_EQ(edited.result, EditorSaveResult::Saved);
        } else {
            // The full check must fail exactly that one control, the same one the editor focuses.
            EXPECT_EQ(controls, std::vector<std::string>{c.control});
            EXPECT_EQ(edited.result, EditorSaveResult::Refused);
            EXPECT_EQ(edited.focus, c.control);
            if (w.dm.DDok.isEditing()) w.dm.DDok.cancel();
        }
        (void)shown;
    }
}

// The one place where the two differ: a tax payment without a budget code passes the full check
// (an imported document may carry none) but the editor does not save one.
TEST_F(EditorSave, ATaxPaymentWithoutBudgetCodeIsCheckedButNotSaved) {
    // Status "01" with a blank budget code.
    PaymentOrder o = goodOrder();
    o.budget.payerStatus = "01";
    w.dm.DDok.append();
    writePaymentOrder(o, w.dm.DDok);
    w.dm.DDok.setText(dokf::SOOB1, "0");
    w.dm.DDok.post();
    EXPECT_TRUE(CheckPaymentOrder(PaymentOrderTables::of(w.dm), {*Date::fromYmd(2026, 3, 5), false})
                    .passed);
    // A passing full check marks the stored row "1".
    EXPECT_EQ(w.dm.DDok.text(dokf::SOOB1), "1");
    w.dm.DDok.edit();
    const EditorSaveOutcome refused = save(o);
    EXPECT_EQ(refused.result, EditorSaveResult::Refused);
    EXPECT_EQ(refused.focus, "DBE104");
    w.dm.DDok.cancel();
    // With the 20-character code the editor saves and stores the code in POLE104.
    o.budget.classification = kBudgetCode;
    w.dm.DDok.edit();
    EXPECT_EQ(save(o).result, EditorSaveResult::Saved);
    EXPECT_EQ(w.dm.DDok.text(dokf::POLE104), kBudgetCode);
}

}  // namespace
}  // namespace lv::rubdocs
