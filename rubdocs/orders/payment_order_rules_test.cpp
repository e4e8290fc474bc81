/*
 * Checks the full check's table of rules: each rule that sets a failed-check bit must name the
 * same field and control that FailedFields gives for that bit. Each verdict must also carry the
 * message, caption and beep that the editor's save shows. Every case calls a rule's judge directly
 * on a default order with one field set. The workspace holds three banks: one that works, one in
 * state ОТЗВ and one in state ИНФО.
 */
#include "rubdocs/orders/payment_order_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

// Returns the first rule, in FullCheckRules order, whose description starts with the prefix, so a
// short prefix like "payer" depends on that order. The throw makes a missing rule fail the test.
const PaymentOrderRule& ruleOf(std::string_view what) {
    for (const PaymentOrderRule& r : FullCheckRules()) {
        if (std::string_view(r.what).starts_with(what)) return r;
    }
    throw std::logic_error("no rule " + std::string(what));
}

TEST(PaymentOrderRules, EachNamesTheFieldAndControlToShow) {
    for (const PaymentOrderRule& r : FullCheckRules()) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.judge, nullptr);
        if (r.bit) {
            ASSERT_NE(r.fieldName(), nullptr);
            // at(0) throws when the bit alone maps to no field, which fails the test too.
            EXPECT_EQ(FailedFields(bitValue(*r.bit)).at(0).field, std::string(r.fieldName()));
            EXPECT_EQ(FailedFields(bitValue(*r.bit)).at(0).control, std::string(r.controlName()));
        }
    }
    EXPECT_STREQ(ruleOf("payee account: chapter").controlName(), "dbeSchetPol");
    EXPECT_STREQ(ruleOf("field 104").fieldName(), "POLE104");
    EXPECT_STREQ(ruleOf("field 104").controlName(), "DBE104");
    // The payer rule has no bit and names no field of its own.
    EXPECT_EQ(ruleOf("payer").fieldName(), nullptr);
}

// What the editor's save shows for a failing rule: the message, its caption and the beep.
TEST(PaymentOrderRules, VerdictsCarryTheEditorsMessages) {
    testing::DocWorkspace w;
    w.addBank("044514512");
    w.addBank("044525999", "ОТЗВ");
    w.addBank("044525998", "ИНФО");
    data::OpenForScope bank(w.dm.DBank);
    const RuleInputs in{w.dm.DSprMain,  w.dm.DBank,   w.dm.DSprStat,
                        w.dm.DSprOsnov, w.dm.DSprTip, *Date::fromYmd(2026, 3, 5)};

    struct Case {
        const char* rule;
        std::function<void(PaymentOrder&)> edit;
        bool passed;
        const char* message;
        const char* caption;
        bool beep;
    };
    // A warning passes but still carries its message and a caption; the INN of a wrong length is
    // the one refusal without a beep.
    const Case cases[] = {
        {"payee INN", [](PaymentOrder& o) { o.payee.inn = ' '; }, false,
         "Не указан ИНН получателя!", "Ввод ИНН получателя", true},
        {"payee INN", [](PaymentOrder& o) { o.payee.inn = "78300022"; }, false,
         "ИНН может быть 10 или 12 символов !", "Ввод ИНН получателя", false},
        {"payee INN", [](PaymentOrder& o) { o.payee.inn = "7830002294"; }, false,
         "Неверное значение ИНН ЮЛ", "Ввод ИНН получателя", true},
        {"payee INN", [](PaymentOrder& o) { o.payee.inn = "7830002293"; }, true, "", "", true},
        {"payee bank", [](PaymentOrder& o) { o.payee.bic = "044525999"; }, false,
         "По данным Банка России у выбранного банка отозвана лицензия!", "Ошибка", true},
        {"payee bank", [](PaymentOrder& o) { o.payee.bic = "044525998"; }, true,
         "По данным Банка России у выбранного банка предстоит прекращение расчетов!", "Внимание",
         true},
        {"payee bank", [](PaymentOrder& o) { o.payee.bic = "044525000"; }, false,
         "Банк получателя с таким БИК не найден в справочнике банков!", "Ошибка", true},
        {"payee account: chapter", [](PaymentOrder& o) { o.payee.account = std::string(20, '8'); },
         false, "Счет получателя должен соответствовать главе 1 Плана счетов!", "", true},
        {"field 104", [](PaymentOrder& o) { o.budget.classification = "1821"; }, false,
         "КБК должен быть 20-ти разрядным! Необходимо отредактировать документ!", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule + std::string(" ") + c.message);
        // A fresh default order per case means only the edited field differs between cases.
        PaymentOrder o;
        c.edit(o);
        // A new context per case keeps bankPassed from an earlier case out of this one.
        RuleContext ctx{in};
        // The judge is called without RunRule, so an lv::Error from a table would end the test
        // instead of becoming a verdict.
        const RuleVerdict v = ruleOf(c.rule).judge(o, ctx);
        EXPECT_EQ(v.passed, c.passed);
        EXPECT_EQ(v.message, c.message);
        EXPECT_EQ(v.caption, c.caption);
        EXPECT_EQ(v.beep, c.beep);
    }
    // Blanks around the state are ignored; an empty state has no notice.
    EXPECT_EQ(FindBankStateNotice(" ИСКЛ ")->stops, false);
    EXPECT_EQ(FindBankStateNotice("БЛОК")->stops, true);
    EXPECT_EQ(FindBankStateNotice(""), nullptr);
}

}  // namespace
}  // namespace lv::rubdocs
