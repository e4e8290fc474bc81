/*
 * Unit tests for the report expression language. A map-backed environment serves one data source
 * and a few variables. Each test parses text with Expression::parse or TextTemplate::parse, then
 * evaluates, checks or renders it against that environment and a function table. The cases fix
 * decimal arithmetic, case-insensitive names, the built-in functions, the exact error text for bad
 * input, the size limits enforced while parsing, and the order in which arguments and functions
 * are evaluated.
 */
#include "platform/report/model/expression.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/base/text.h"

namespace lv::report {
namespace {

// Fields of one source DOK and a few variables.
class MapEnvironment : public Environment {
  public:
    // Keys are upper case because field() upper-cases the requested name before the lookup; SUMDOK
    // is 150050 with two decimals, which prints as 1500.50.
    std::map<std::string, Value> fields{{"SUMDOK", Value::decimal(150050, 2)},
                                        {"NPP", Value::integer(17)},
                                        {"PLAT1", Value::text("ООО \"Ромашка\"  ")},
                                        {"DATFOR", Value::date(*Date::fromYmd(2026, 3, 5))},
                                        {"KODPL", Value::text("003")},
                                        {"EMPTY", Value()}};
    std::map<std::string, Value> vars{{"DSTART", Value::date(*Date::fromYmd(2026, 1, 1))},
                                      {"ПЕЧАТАТЬ СРОК ПЛАТЕЖА", Value::text("Да")}};

    // Only the source DOK, matched without regard to case, is known. Any other source or an
    // unknown field throws ExpressionError, which the refusal tests match by message.
    Value field(std::string_view source, std::string_view name) const override {
        if (!equalNoCase(source, "DOK")) throw ExpressionError("Неизвестный источник данных");
        const auto it = fields.find(upperAscii(name));
        if (it == fields.end()) throw ExpressionError("Неизвестное поле " + std::string(name));
        return it->second;
    }
    // Returning nullopt rather than throwing leaves the unknown-variable error to the evaluator;
    // upperUtf8 lets Cyrillic names with spaces match in whatever case the expression writes them.
    std::optional<Value> variable(std::string_view name) const override {
        const auto it = vars.find(upperUtf8(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }
};

// Each call builds a fresh environment and the default function table, so no case can affect
// another.
std::string eval(std::string_view text) {
    return Expression::parse(text).evaluate(MapEnvironment(), FunctionTable()).asText();
}

// Worked values: NPP 17 / 4 gives the exact 4.25, and -17 + 2 gives -15. The empty field counts as
// zero in addition and prints as nothing through DATETOSTR. COPY and LENGTH count characters, not
// UTF-8 bytes, so 'ёжик' has length 4 and COPY from position 3 takes four letters.
TEST(ReportExpression, EvaluatesFieldsVariablesOperatorsAndBuiltins) {
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {R"(DOK."SUMDOK")", "1500.50"},
        {R"(dok.sumdok)", "1500.50"},
        {R"(DOK."SUMDOK" + 0.25)", "1500.75"},  // exact, no binary fraction
        {R"(DOK."SUMDOK" * 3)", "4501.50"},
        {R"(DOK."NPP" / 4)", "4.25"},
        {R"(-DOK."NPP" + 2)", "-15"},
        {R"(DOK."NPP" + ' шт.')", "17 шт."},
        {R"('It''s')", "It's"},
        {R"(DStart)", "01.01.2026"},
        {R"("Печатать срок платежа")", "Да"},
        {R"(TRIM(DOK."PLAT1"))", "ООО \"Ромашка\""},
        {R"(UPPER('абв'))", "АБВ"},
        {R"(COPY('Платежное', 3, 4))", "атеж"},
        {R"(LENGTH('ёжик'))", "4"},
        {R"(IIF(DOK."NPP" > 10, 'много', 'мало'))", "много"},
        {R"(IIF(DOK."KODPL" = '003' AND NOT (DOK."NPP" < 0), 1, 2))", "1"},
        {R"(FORMATFLOAT('#,##0.00', 1234567.5))", "1 234 567.50"},
        {R"(FORMATFLOAT('0.00', DOK."SUMDOK"))", "1500.50"},
        {R"(REPLACESTR(FORMATFLOAT('0.00', DOK."SUMDOK"), '.', '-'))", "1500-50"},
        {R"(DATETOSTR(DOK."DATFOR"))", "05.03.2026"},
        {R"(DATETOSTR(DOK."EMPTY"))", ""},
        {R"(ISEMPTY(DOK."EMPTY"))", "T"},
        {R"(DOK."EMPTY" + 5)", "5"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST(ReportExpression, RefusesWhatItCannotReadOrFind) {
    const struct {
        const char* expr;
        const char* message;
    } cases[] = {
        {"DOK.", "ожидается имя поля"},
        {"(1 + 2", "ожидается \")\""},
        {"1 +", "выражение не закончено"},
        {"'open", "не закрыта кавычка"},
        {"1 ; 2", "недопустимый символ"},
        {"1 2", "лишний текст"},
        {"NOSUCH", "Неизвестная переменная NOSUCH"},
        {"SYSTEM('rm -rf /')", "Неизвестная функция SYSTEM"},
        {"TRIM(1, 2)", "Неверное число аргументов функции TRIM"},
        {R"(DOK."NOSUCH")", "Неизвестное поле NOSUCH"},
        {"1 / 0", "Деление на ноль"},
        {"999999999999999999 * 999", "Переполнение"},
        {"SUM(1)", "Итог SUM здесь недоступен"},
    };
    // Only a fragment of the message is required, so the real error may add context around it. An
    // expression that evaluates without throwing is reported as a failure. SUM is a known name
    // that is refused outside a total, so its message differs from the one for an unknown
    // function.
    for (const auto& c : cases) {
        try {
            eval(c.expr);
            ADD_FAILURE() << c.expr << " did not fail";
        } catch (const ExpressionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.expr << ": " << e.what();
        }
    }
}

// All five inputs are rejected by parse itself, before any evaluation: 200 nested parentheses, 200
// unary minuses, 100 nested calls, a text one character over kMaxExpressionLength, and an IIF call
// with 21 arguments.
TEST(ReportExpression, HostileSizesEndInAnError) {
    std::string deep(200, '(');
    deep += '1';
    deep += std::string(200, ')');
    EXPECT_THROW(Expression::parse(deep), ExpressionError);
    std::string negations(200, '-');
    EXPECT_THROW(Expression::parse(negations + "1"), ExpressionError);
    std::string calls;
    for (int i = 0; i < 100; ++i) calls += "TRIM(";
    EXPECT_THROW(Expression::parse(calls + "'x'" + std::string(100, ')')), ExpressionError);
    EXPECT_THROW(Expression::parse(std::string(kMaxExpressionLength + 1, '1')), ExpressionError);
    std::string manyArgs = "IIF(1";
    for (int i = 0; i < 20; ++i) manyArgs += ",1";
    EXPECT_THROW(Expression::parse(manyArgs + ")"), ExpressionError);
}

TEST(ReportExpression, ArgumentsAreEvaluatedBeforeTheFunctionAndChecksFindUnknownNames) {
    FunctionTable table;
    std::vector<std::string> seen;
    // Echo accepts one or two arguments and records the text of its first one, so the test can see
    // which value reached it and how many times it ran.
    table.add("Echo", 1, 2, [&](std::span<const Value> a) {
        seen.push_back(a[0].asText());
        return a[0];
    });
    // The lowercase call resolves to Echo, so function names match without regard to case.
    const auto e = Expression::parse("echo(DOK.\"NPP\" + 1)");
    EXPECT_EQ(e.evaluate(MapEnvironment(), table).asText(), "18");
    // A single entry "18" shows that 17 + 1 was computed before the function ran, and that it ran
    // once.
    EXPECT_EQ(seen, std::vector<std::string>{"18"});
    EXPECT_NO_THROW(e.check(table));
    // check needs no environment. It walks nested calls, finding NOPE inside the argument, and
    // compares argument counts with the registered range, so three arguments exceed Echo's maximum
    // of two.
    EXPECT_THROW(Expression::parse("ECHO(NOPE(1))").check(table), ExpressionError);
    EXPECT_THROW(Expression::parse("ECHO(1, 2, 3)").check(table), ExpressionError);
}

TEST(ReportTextTemplate, JoinsTextsAndExpressions) {
    const auto t =
        TextTemplate::parse(R"(№ [DOK."NPP"] от [DATETOSTR(DOK."DATFOR")] [[копия] [']'])");
    EXPECT_EQ(t.render(MapEnvironment(), FunctionTable()), "№ 17 от 05.03.2026 [копия] ]");
    EXPECT_FALSE(t.isConstant());
    EXPECT_TRUE(TextTemplate::parse("Подписи").isConstant());
    // An unclosed bracket fails when the template is parsed, not when it is rendered.
    EXPECT_THROW(TextTemplate::parse("Сумма [DOK.\"SUMDOK\""), ExpressionError);
    EXPECT_TRUE(TextTemplate::parse("[DStart]").usesVariable("dstart"));
}

}  // namespace
}  // namespace lv::report
