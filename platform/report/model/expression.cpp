#include "platform/report/model/expression.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/base/text.h"

namespace lv::report {

namespace {

std::string upperName(std::string_view s) {
    return upperUtf8(s);
}

// ---- lexer

enum class Tok { End, Number, Text, Name, Quoted, Op, LParen, RParen, Comma, Dot };

struct Token {
    Tok kind = Tok::End;
    std::string text;
    std::size_t pos = 0;
};

bool isNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || std::isdigit(c);
}

class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Token next() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= s_.size()) return t;
        const auto c = static_cast<unsigned char>(s_[i_]);
        if (std::isdigit(c)) {
            std::size_t j = i_;
            while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
            if (j + 1 < s_.size() && s_[j] == '.' &&
                std::isdigit(static_cast<unsigned char>(s_[j + 1]))) {
                ++j;
                while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
            }
            t.kind = Tok::Number;
            t.text = std::string(s_.substr(i_, j - i_));
            i_ = j;
            return t;
        }
        if (c == '\'' || c == '"') {
            const char q = static_cast<char>(c);
            std::string out;
            std::size_t j = i_ + 1;
            for (;;) {
                if (j >= s_.size()) fail("не закрыта кавычка", i_);
                if (s_[j] == q) {
                    if (j + 1 < s_.size() && s_[j + 1] == q) {
                        out += q;
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += s_[j++];
            }
            t.kind = q == '\'' ? Tok::Text : Tok::Quoted;
            t.text = std::move(out);
            i_ = j + 1;
            return t;
        }
        if (isNameStart(c)) {
            std::size_t j = i_;
            while (j < s_.size() && isNameChar(static_cast<unsigned char>(s_[j]))) ++j;
            t.kind = Tok::Name;
            t.text = std::string(s_.substr(i_, j - i_));
            i_ = j;
            return t;
        }
        ++i_;
        switch (c) {
            case '(':
                t.kind = Tok::LParen;
                return t;
            case ')':
                t.kind = Tok::RParen;
                return t;
            case ',':
                t.kind = Tok::Comma;
                return t;
            case '.':
                t.kind = Tok::Dot;
                return t;
            case '+':
            case '-':
            case '*':
            case '/':
            case '=':
                t.kind = Tok::Op;
                t.text = std::string(1, static_cast<char>(c));
                return t;
            case '<':
            case '>':
                t.kind = Tok::Op;
                t.text = std::string(1, static_cast<char>(c));
                if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>')))
                    t.text += s_[i_++];
                return t;
            default:
                break;
        }
        fail("недопустимый символ", t.pos);
    }

    [[noreturn]] void fail(const std::string& what, std::size_t pos) const {
        throw ExpressionError("Ошибка в выражении \"" + std::string(s_) + "\": " + what +
                              " (позиция " + std::to_string(pos + 1) + ")");
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// ---- parser

class Parser {
  public:
    explicit Parser(std::string_view s) : lex_(s) { tok_ = lex_.next(); }

    std::unique_ptr<Node> parseAll() {
        auto n = orExpr();
        if (tok_.kind != Tok::End) lex_.fail("лишний текст", tok_.pos);
        return n;
    }

  private:
    void advance() { tok_ = lex_.next(); }
    bool keyword(const char* kw) const {
        return tok_.kind == Tok::Name && equalNoCase(tok_.text, kw);
    }
    void enter() {
        if (++depth_ > kMaxNesting) lex_.fail("слишком глубокая вложенность", tok_.pos);
    }

    static std::unique_ptr<Node> binary(std::string op, std::unique_ptr<Node> a,
                                        std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = NodeKind::Binary;
        n->name = std::move(op);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> orExpr() {
        enter();
        auto n = andExpr();
        while (keyword("OR")) {
            advance();
            n = binary("OR", std::move(n), andExpr());
        }
        --depth_;
        return n;
    }
    std::unique_ptr<Node> andExpr() {
        auto n = notExpr();
        while (keyword("AND")) {
            advance();
            n = binary("AND", std::move(n), notExpr());
        }
        return n;
    }
    std::unique_ptr<Node> notExpr() {
        if (keyword("NOT")) {
            advance();
            enter();
            auto n = std::make_unique<Node>();
            n->kind = NodeKind::Not;
            n->args.push_back(notExpr());
            --depth_;
            return n;
        }
        return compare();
    }
    std::unique_ptr<Node> compare() {
        auto n = additive();
        if (tok_.kind == Tok::Op && (tok_.text == "=" || tok_.text == "<>" || tok_.text == "<" ||
                                     tok_.text == ">" || tok_.text == "<=" || tok_.text == ">=")) {
            std::string op = tok_.text;
            advance();
            n = binary(std::move(op), std::move(n), additive());
        }
        return n;
    }
    std::unique_ptr<Node> additive() {
        auto n = multiplicative();
        while (tok_.kind == Tok::Op && (tok_.text == "+" || tok_.text == "-")) {
            std::string op = tok_.text;
            advance();
            n = binary(std::move(op), std::move(n), multiplicative());
        }
        return n;
    }
    std::unique_ptr<Node> multiplicative() {
        auto n = unary();
        while (tok_.kind == Tok::Op && (tok_.text == "*" || tok_.text == "/")) {
            std::string op = tok_.text;
            advance();
            n = binary(std::move(op), std::move(n), unary());
        }
        return n;
    }
    std::unique_ptr<Node> unary() {
        if (tok_.kind == Tok::Op && tok_.text == "-") {
            advance();
            enter();
            auto n = std::make_unique<Node>();
            n->kind = NodeKind::Negate;
            n->args.push_back(unary());
            --depth_;
            return n;
        }
        return primary();
    }
    std::unique_ptr<Node> primary() {
        auto n = std::make_unique<Node>();
        switch (tok_.kind) {
            case Tok::Number: {
                const std::string t = tok_.text;
                advance();
                const auto dot = t.find('.');
                if (t.size() > 18) lex_.fail("слишком длинное число", tok_.pos);
                if (dot == std::string::npos) {
                    n->literal = Value::integer(std::stoll(t));
                } else {
                    const std::string digits = t.substr(0, dot) + t.substr(dot + 1);
                    const int scale = static_cast<int>(t.size() - dot - 1);
                    if (scale > 9) lex_.fail("слишком много знаков после точки", tok_.pos);
                    n->literal = Value::decimal(std::stoll(digits), scale);
                }
                return n;
            }
            case Tok::Text:
                n->literal = Value::text(tok_.text);
                advance();
                return n;
            case Tok::Quoted:
                n->kind = NodeKind::Variable;
                n->name = tok_.text;
                advance();
                return n;
            case Tok::LParen: {
                advance();
                auto inner = orExpr();
                expect(Tok::RParen, "ожидается \")\"");
                return inner;
            }
            case Tok::Name: {
                std::string name = tok_.text;
                advance();
                if (tok_.kind == Tok::Dot) {
                    advance();
                    if (tok_.kind != Tok::Name && tok_.kind != Tok::Quoted)
                        lex_.fail("ожидается имя поля", tok_.pos);
                    n->kind = NodeKind::Field;
                    n->name = std::move(name);
                    n->member = tok_.text;
                    advance();
                    return n;
                }
                if (tok_.kind == Tok::LParen) {
                    advance();
                    enter();
                    n->name = upperName(name);
                    n->kind = (n->name == "SUM" || n->name == "COUNT") ? NodeKind::Aggregate
                                                                       : NodeKind::Call;
                    if (tok_.kind != Tok::RParen) {
                        for (;;) {
                            if (n->args.size() >= kMaxArguments)
                                lex_.fail("слишком много аргументов", tok_.pos);
                            n->args.push_back(orExpr());
                            if (tok_.kind != Tok::Comma) break;
                            advance();
                        }
                    }
                    expect(Tok::RParen, "ожидается \")\"");
                    --depth_;
                    if (n->kind == NodeKind::Aggregate &&
                        n->args.size() != (n->name == "SUM" ? 1u : 0u))
                        lex_.fail("неверное число аргументов " + n->name, tok_.pos);
                    return n;
                }
                n->kind = NodeKind::Variable;
                n->name = std::move(name);
                return n;
            }
            default:
                break;
        }
        lex_.fail(tok_.kind == Tok::End ? "выражение не закончено" : "ожидается значение",
                  tok_.pos);
    }
    void expect(Tok k, const char* what) {
        if (tok_.kind != k) lex_.fail(what, tok_.pos);
        advance();
    }

    Lexer lex_;
    Token tok_;
    int depth_ = 0;
};

// ---- values

bool isExactNumber(const Value& v) {
    return v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Decimal;
}
bool isNumber(const Value& v) {
    return isExactNumber(v) || v.kind() == Value::Kind::Float;
}
bool isTextual(const Value& v) {
    return v.kind() == Value::Kind::Text;
}

int scaleOf(const Value& v) {
    if (v.kind() != Value::Kind::Decimal) return 0;
    // asText of a decimal keeps its scale: count the digits after the point.
    const std::string t = v.asText();
    const auto dot = t.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
}

[[noreturn]] void overflow() {
    throw ExpressionError("Переполнение при вычислении выражения");
}

std::int64_t scaled(const Value& v, int scale) {
    const int s = scaleOf(v);
    std::int64_t u = v.kind() == Value::Kind::Integer ? v.asInteger() : v.asDecimal(s).units;
    for (int i = s; i < scale; ++i)
        if (__builtin_mul_overflow(u, 10, &u)) overflow();
    return u;
}

Value exactResult(std::int64_t units, int scale) {
    return scale == 0 ? Value::integer(units) : Value::decimal(units, scale);
}

int compareValues(const Value& a, const Value& b) {
    if ((isNumber(a) || a.isNull()) && (isNumber(b) || b.isNull())) {
        if (isExactNumber(a) && isExactNumber(b)) {
            const int s = std::max(scaleOf(a), scaleOf(b));
            const auto x = scaled(a, s), y = scaled(b, s);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.asDouble(), y = b.asDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date) {
        const auto x = a.asDate(), y = b.asDate();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (a.kind() == Value::Kind::Bool && b.kind() == Value::Kind::Bool)
        return static_cast<int>(a.asBool()) - static_cast<int>(b.asBool());
    const std::string x = a.asText(), y = b.asText();
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

bool truth(const Value& v) {
    if (isNumber(v)) return v.asDouble() != 0;
    if (isTextual(v)) {
        const std::string t = upperUtf8(trim(v.asText()));
        return !t.empty() && t != "0" && t != "F" && t != "FALSE" && t != "НЕТ" && t != "N";
    }
    return v.asBool();
}

// ---- built-in functions

std::string formatFloat(std::string_view format, double value) {
    // "0", "0.00", "#,##0.00": the number of zeros after the point gives the decimals, a comma
    // before the point groups thousands with a blank.
    const auto dot = format.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#');
             ++i)
            ++decimals;
    const bool group = format.substr(0, dot).find(',') != std::string_view::npos;
    if (!std::isfinite(value) || std::fabs(value) >= 1e18) overflow();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (!group) return s;
    const bool neg = !s.empty() && s[0] == '-';
    std::string digits = s.substr(neg ? 1 : 0);
    const auto p = digits.find('.');
    std::string whole = digits.substr(0, p);
    const std::string rest = p == std::string::npos ? std::string() : digits.substr(p);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ' ';
        out += whole[i];
    }
    return (neg ? "-" : "") + out + rest;
}

std::string copyUtf8(std::string_view s, std::int64_t start, std::int64_t count) {
    if (start < 1) start = 1;
    if (count <= 0) return {};
    const auto from = utf8Prefix(s, static_cast<std::size_t>(start - 1)).size();
    return std::string(utf8Prefix(s.substr(from), static_cast<std::size_t>(count)));
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    std::string out;
    std::size_t i = 0;
    for (;;) {
        const auto j = s.find(from, i);
        if (j == std::string::npos) break;
        out.append(s, i, j - i);
        out += to;
        i = j + from.size();
    }
    out.append(s, i, std::string::npos);
    return out;
}

}  // namespace

Value Environment::aggregate(const Node& call) const {
    throw ExpressionError("Итог " + call.name + " здесь недоступен");
}

FunctionTable::FunctionTable() {
    add("TRIM", 1, 1, [](auto a) { return Value::text(trimmed(a[0].asText())); });
    add("UPPER", 1, 1, [](auto a) { return Value::text(upperUtf8(a[0].asText())); });
    add("LOWER", 1, 1, [](auto a) { return Value::text(lowerUtf8(a[0].asText())); });
    add("LENGTH", 1, 1, [](auto a) {
        return Value::integer(static_cast<std::int64_t>(utf8Length(a[0].asText())));
    });
    add("COPY", 3, 3, [](auto a) {
        return Value::text(copyUtf8(a[0].asText(), a[1].asInteger(), a[2].asInteger()));
    });
    add("IIF", 3, 3, [](auto a) { return truth(a[0]) ? a[1] : a[2]; });
    add("ISEMPTY", 1, 1,
        [](auto a) { return Value::boolean(a[0].isNull() || trim(a[0].asText()).empty()); });
    add("FORMATFLOAT", 2, 2,
        [](auto a) { return Value::text(formatFloat(a[0].asText(), a[1].asDouble())); });
    add("REPLACESTR", 3, 3, [](auto a) {
        return Value::text(replaceAll(a[0].asText(), a[1].asText(), a[2].asText()));
    });
    add("DATETOSTR", 1, 1, [](auto a) {
        return Value::text(a[0].isNull() ? std::string() : Value::date(a[0].asDate()).asText());
    });
}

void FunctionTable::add(std::string_view name, std::size_t minArgs, std::size_t maxArgs,
                        Function fn) {
    entries_[upperName(name)] = Entry{minArgs, maxArgs, std::move(fn)};
}

const FunctionTable::Entry* FunctionTable::find(std::string_view name) const {
    const auto it = entries_.find(upperName(name));
    return it == entries_.end() ? nullptr : &it->second;
}

Value applyOperator(std::string_view op, const Value& a, const Value& b) {
    if (op == "+" && (isTextual(a) || isTextual(b) || a.kind() == Value::Kind::Date ||
                      b.kind() == Value::Kind::Date))
        return Value::text(a.asText() + b.asText());
    if (op == "/") {
        const double d = b.asDouble();
        if (d == 0) throw ExpressionError("Деление на ноль в выражении");
        return Value::floating(a.asDouble() / d);
    }
    // Integers and fixed-point numbers (a null counts as 0) stay exact; anything else goes
    // through floating point.
    const bool exact = (isExactNumber(a) || a.isNull()) && (isExactNumber(b) || b.isNull());
    if (exact) {
        if (op == "*") {
            const int s = scaleOf(a) + scaleOf(b);
            if (s <= 9) {
                std::int64_t r = 0;
                if (__builtin_mul_overflow(scaled(a, scaleOf(a)), scaled(b, scaleOf(b)), &r))
                    overflow();
                return exactResult(r, s);
            }
            return Value::floating(a.asDouble() * b.asDouble());
        }
        const int s = std::max(scaleOf(a), scaleOf(b));
        std::int64_t r = 0;
        const bool bad = op == "+" ? __builtin_add_overflow(scaled(a, s), scaled(b, s), &r)
                                   : __builtin_sub_overflow(scaled(a, s), scaled(b, s), &r);
        if (bad) overflow();
        return exactResult(r, s);
    }
    const double x = a.asDouble(), y = b.asDouble();
    if (op == "+") return Value::floating(x + y);
    if (op == "-") return Value::floating(x - y);
    return Value::floating(x * y);
}

namespace {

// The function a call names, as the table holds it for the call's number of arguments. The
// evaluator and the check of a template go through here, so a template that passes the check
// calls only what the evaluator runs.
const FunctionTable::Entry& callee(const Node& n, const FunctionTable& functions) {
    const auto* f = functions.find(n.name);
    if (!f) throw ExpressionError("Неизвестная функция " + n.name);
    if (n.args.size() < f->minArgs || n.args.size() > f->maxArgs)
        throw ExpressionError("Неверное число аргументов функции " + n.name);
    return *f;
}

}  // namespace

Value evaluateNode(const Node& n, const Environment& env, const FunctionTable& functions) {
    switch (n.kind) {
        case NodeKind::Literal:
            return n.literal;
        case NodeKind::Field:
            return env.field(n.name, n.member);
        case NodeKind::Variable: {
            auto v = env.variable(n.name);
            if (!v) throw ExpressionError("Неизвестная переменная " + n.name);
            return *v;
        }
        case NodeKind::Aggregate:
            return env.aggregate(n);
        case NodeKind::Negate: {
            const Value v = evaluateNode(*n.args[0], env, functions);
            return applyOperator("-", Value::integer(0), v.isNull() ? Value::integer(0) : v);
        }
        case NodeKind::Not:
            return Value::boolean(!truth(evaluateNode(*n.args[0], env, functions)));
        case NodeKind::Call: {
            const FunctionTable::Entry& f = callee(n, functions);
            std::vector<Value> args;
            args.reserve(n.args.size());
            for (const auto& a : n.args) args.push_back(evaluateNode(*a, env, functions));
            return f.fn(args);
        }
        case NodeKind::Binary: {
            const Value a = evaluateNode(*n.args[0], env, functions);
            if (n.name == "AND" && !truth(a)) return Value::boolean(false);
            if (n.name == "OR" && truth(a)) return Value::boolean(true);
            const Value b = evaluateNode(*n.args[1], env, functions);
            if (n.name == "AND" || n.name == "OR") return Value::boolean(truth(b));
            if (n.name == "=") return Value::boolean(compareValues(a, b) == 0);
            if (n.name == "<>") return Value::boolean(compareValues(a, b) != 0);
            if (n.name == "<") return Value::boolean(compareValues(a, b) < 0);
            if (n.name == ">") return Value::boolean(compareValues(a, b) > 0);
            if (n.name == "<=") return Value::boolean(compareValues(a, b) <= 0);
            if (n.name == ">=") return Value::boolean(compareValues(a, b) >= 0);
            return applyOperator(n.name, a, b);
        }
    }
    return {};
}

namespace {

void checkNode(const Node& n, const FunctionTable& functions) {
    if (n.kind == NodeKind::Call) (void)callee(n, functions);
    for (const auto& a : n.args) checkNode(*a, functions);
}

void collect(const Node& n, std::vector<const Node*>& out) {
    if (n.kind == NodeKind::Aggregate) out.push_back(&n);
    for (const auto& a : n.args) collect(*a, out);
}

bool uses(const Node& n, std::string_view name) {
    if (n.kind == NodeKind::Variable && equalNoCase(n.name, name)) return true;
    for (const auto& a : n.args)
        if (uses(*a, name)) return true;
    return false;
}

}  // namespace

Expression Expression::parse(std::string_view text) {
    if (text.size() > kMaxExpressionLength)
        throw ExpressionError("Слишком длинное выражение (" + std::to_string(text.size()) +
                              " байт)");
    Expression e;
    e.root_ = Parser(text).parseAll();
    return e;
}

Value Expression::evaluate(const Environment& env, const FunctionTable& functions) const {
    return root_ ? evaluateNode(*root_, env, functions) : Value();
}

void Expression::check(const FunctionTable& functions) const {
    if (root_) checkNode(*root_, functions);
}

void Expression::collectAggregates(std::vector<const Node*>& out) const {
    if (root_) collect(*root_, out);
}

bool Expression::usesVariable(std::string_view name) const {
    return root_ && uses(*root_, name);
}

TextTemplate TextTemplate::parse(std::string_view text) {
    TextTemplate t;
    std::string plain;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '[' && i + 1 < text.size() && text[i + 1] == '[') {
            plain += '[';
            i += 2;
            continue;
        }
        if (c != '[') {
            plain += c;
            ++i;
            continue;
        }
        // The expression ends at the ']' outside quotes.
        std::size_t j = i + 1;
        char quote = 0;
        for (; j < text.size(); ++j) {
            if (quote) {
                if (text[j] == quote) quote = 0;
            } else if (text[j] == '\'' || text[j] == '"') {
                quote = text[j];
            } else if (text[j] == ']') {
                break;
            }
        }
        if (j >= text.size())
            throw ExpressionError("Не закрыта скобка \"[\" в тексте \"" + std::string(text) + "\"");
        if (!plain.empty()) t.fragments_.push_back({std::move(plain), std::nullopt});
        plain.clear();
        t.fragments_.push_back({{}, Expression::parse(text.substr(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!plain.empty()) t.fragments_.push_back({std::move(plain), std::nullopt});
    return t;
}

std::string TextTemplate::render(const Environment& env, const FunctionTable& functions) const {
    std::string out;
    for (const auto& p : fragments_) {
        if (p.expr) {
            const Value v = p.expr->evaluate(env, functions);
            out += v.asText();
        } else {
            out += p.text;
        }
    }
    return out;
}

bool TextTemplate::isConstant() const {
    for (const auto& p : fragments_)
        if (p.expr) return false;
    return true;
}

void TextTemplate::check(const FunctionTable& functions) const {
    for (const auto& p : fragments_)
        if (p.expr) p.expr->check(functions);
}

void TextTemplate::collectAggregates(std::vector<const Node*>& out) const {
    for (const auto& p : fragments_)
        if (p.expr) p.expr->collectAggregates(out);
}

bool TextTemplate::usesVariable(std::string_view name) const {
    for (const auto& p : fragments_)
        if (p.expr && p.expr->usesVariable(name)) return true;
    return false;
}

}  // namespace lv::report
