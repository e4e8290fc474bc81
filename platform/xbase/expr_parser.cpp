/*
 * Turns the text of an xBase expression into a tree of node objects, checked against a table's
 * structure. A Lexer hands out one token at a time, and the Parser keeps the current token in
 * tok_. The Parser descends by precedence: .OR., .AND., .NOT., comparisons and $, then + and -,
 * then unary signs, then literals, fields, calls and parentheses. Each new operator or call node
 * passes through finish, which limits the tree's depth and folds any subtree that depends on no
 * record into a literal. Nodes that build text take the next scratch slot number, and the slot
 * count is returned with the root. Every failure throws an Error that quotes a printable excerpt
 * of the text.
 */
#include "platform/xbase/expr_parser.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"
#include "platform/xbase/expr_scalars.h"

namespace lv::xbase {

namespace {

using node::CmpOp;
using node::Node;
using node::NodePtr;

// Nesting of parentheses, calls and unary operators, and the depth of the tree: expressions come
// from code or from an index file, which may be damaged; neither deserves more.
constexpr int kMaxNesting = 48;
// Nesting is counted by Nest while parsing, and tree depth is checked by finish on each node it is
// given, so left-associative chains such as a+b+c+... are bounded by this limit rather than by
// kMaxNesting.
constexpr int kMaxTreeDepth = 64;

// End marks the token past the last character; dotted also uses it as "no word recognised yet".
enum class Tok {
    End,
    Ident,
    Number,
    String,
    Date,
    True,
    False,
    And,
    Or,
    Not,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Cmp,
    Dollar
};

// Only the fields that the token's kind uses are filled. pos is the offset of the token's first
// character, which rest() uses to quote the text that follows.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case) or string bytes (DOS code page)
    double number = 0;
    int decimals = 0;
    std::int64_t day = 0;
    CmpOp cmp = CmpOp::Eq;
    std::size_t pos = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Only ASCII letters and the underscore start a name. Any other byte, including a UTF-8 lead byte,
// falls through to the invalid-character error in Lexer::next.
bool isIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) {
    return isIdentStart(c) || isDigit(c);
}

// Length of the valid UTF-8 sequence at p (0 when invalid).
std::size_t utf8Sequence(std::string_view s, std::size_t p) {
    const utf8::Decoded d = utf8::decode(s, p);
    return d.valid ? d.size : 0;
}

// A piece of expression text fit to show in a message: the text may come from a damaged index
// file, so only valid UTF-8 and printable characters, and at most about maxBytes of them.
std::string printable(std::string_view text, std::size_t maxBytes) {
    std::string shown;
    std::size_t i = 0;
    // The limit is checked before each character, so a multi-byte sequence may take shown a few
    // bytes past maxBytes.
    while (i < text.size() && shown.size() < maxBytes) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Bytes below 0x80 are never treated as a sequence. A byte of 0x80 or more that starts no
        // valid sequence gets n = 0 and is shown as '?', like a control character.
        const std::size_t n = b >= 0x80 ? utf8Sequence(text, i) : 0;
        if (n > 0) {
            shown.append(text.substr(i, n));
            i += n;
            continue;
        }
        shown.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?');
        ++i;
    }
    // For example, 200 printable ASCII bytes with maxBytes 120 stop at i = 120, giving 120 bytes
    // followed by "...".
    if (i < text.size()) shown += "...";
    return shown;
}

// p_ is the offset of the next unread byte. The lexer keeps no lookahead of its own, and every
// error throws straight out of next().
class Lexer {
  public:
    explicit Lexer(std::string_view text) : t_(text) {}

    // Skips blanks, tabs and line breaks. At the end of the text it returns an End token whose pos
    // is the text's size.
    Token next() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r' || t_[p_] == '\n'))
            ++p_;
        Token k;
        k.pos = p_;
        if (p_ >= t_.size()) return k;
        const char c = t_[p_];
        // Names are upper-cased here, so field and function lookups ignore the case of the written
        // text.
        if (isIdentStart(c)) {
            while (p_ < t_.size() && isIdentChar(t_[p_])) k.text.push_back(upperAscii(t_[p_++]));
            k.kind = Tok::Ident;
            return k;
        }
        // A dot followed by a digit starts a number, so ".5" is a number, while ".T." and ".AND."
        // go to dotted.
        if (isDigit(c) || (c == '.' && p_ + 1 < t_.size() && isDigit(t_[p_ + 1]))) return number(k);
        if (c == '.') return dotted(k);
        // Strings are delimited by ', " or [ ]. The first closing delimiter ends the string, so a
        // string can never contain its own closing delimiter.
        if (c == '\'' || c == '"' || c == '[') return string(k, c == '[' ? ']' : c);
        if (c == '{') return date(k);
        // p_ moves past the operator character here, so follows() looks at the character after it,
        // and the error below steps back by one to quote it.
        ++p_;
        switch (c) {
            case '(':
                k.kind = Tok::LParen;
                return k;
            case ')':
                k.kind = Tok::RParen;
                return k;
            case ',':
                k.kind = Tok::Comma;
                return k;
            case '+':
                k.kind = Tok::Plus;
                return k;
            case '-':
                k.kind = Tok::Minus;
                return k;
            case '$':
                k.kind = Tok::Dollar;
                return k;
            case '#':
                // "=" alone is Eq and "==" is ExactEq. "#", "<>" and "!=" all give Ne, while a
                // lone "!" is the same Not token as ".NOT.".
                return cmp(k, CmpOp::Ne);
            case '=':
                return cmp(k, follows('=') ? CmpOp::ExactEq : CmpOp::Eq);
            case '<':
                if (follows('=')) return cmp(k, CmpOp::Le);
                return cmp(k, follows('>') ? CmpOp::Ne : CmpOp::Lt);
            case '>':
                return cmp(k, follows('=') ? CmpOp::Ge : CmpOp::Gt);
            case '!':
                if (follows('=')) return cmp(k, CmpOp::Ne);
                k.kind = Tok::Not;
                return k;
            default:
                break;
        }
        // When the byte starts a valid UTF-8 sequence, the whole character is quoted; otherwise
        // one byte is quoted, and printable shows it as '?'.
        const std::size_t n = std::max<std::size_t>(utf8Sequence(t_, p_ - 1), 1);
        fail("недопустимый символ \"" + printable(t_.substr(p_ - 1, n), 4) + "\"");
        return k;
    }

  private:
    // Consumes c only when it is the very next byte.
    bool follows(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }

    static Token cmp(Token& k, CmpOp op) {
        k.kind = Tok::Cmp;
        k.cmp = op;
        return k;
    }

    // A point is taken at most once and only when a digit follows it. "1.5.2" therefore stops
    // after "1.5", and in "3." the point is left for the next token. The digit text is passed to
    // scalar::parseNumber together with a pointer to k.decimals.
    Token number(Token& k) {
        const std::size_t start = p_;
        bool point = false;
        while (p_ < t_.size() && (isDigit(t_[p_]) || (t_[p_] == '.' && !point &&
                                                      p_ + 1 < t_.size() && isDigit(t_[p_ + 1])))) {
            point = point || t_[p_] == '.';
            ++p_;
        }
        k.kind = Tok::Number;
        k.number = scalar::parseNumber(t_.substr(start, p_ - start), &k.decimals);
        return k;
    }

    // .T. .F. .Y. .N. .AND. .OR. .NOT.
    Token dotted(Token& k) {
        // Reads at most four letters after the dot and then needs a dot right away. ".TRUE." reads
        // "TRUE", matches nothing and fails, and ".AND" without its closing dot fails too. Because
        // k.kind starts as End, it tells whether any word matched.
        std::size_t q = p_ + 1;
        std::string word;
        while (q < t_.size() && isIdentStart(t_[q]) && word.size() < 4)
            word.push_back(upperAscii(t_[q++]));
        if (q < t_.size() && t_[q] == '.') {
            if (word == "T" || word == "Y") k.kind = Tok::True;
            if (word == "F" || word == "N") k.kind = Tok::False;
            if (word == "AND") k.kind = Tok::And;
            if (word == "OR") k.kind = Tok::Or;
            if (word == "NOT") k.kind = Tok::Not;
            if (k.kind != Tok::End) {
                p_ = q + 1;
                return k;
            }
        }
        fail("неизвестная операция, начиная с \"." + word + "\"");
        return k;
    }

    // When no closing delimiter exists, fail throws, so substr never sees npos. The text between
    // the delimiters goes through fromUtf8 with code page 866, giving the bytes that Token::text
    // holds.
    Token string(Token& k, char close) {
        const std::size_t end = t_.find(close, p_ + 1);
        if (end == std::string_view::npos) fail("не закрыта строка");
        k.kind = Tok::String;
        k.text = fromUtf8(t_.substr(p_ + 1, end - p_ - 1), CodePage::Cp866);
        p_ = end + 1;
        return k;
    }

    // {^yyyy-mm-dd}, {dd.mm.yyyy} or {} (an empty date)
    Token date(Token& k) {
        // The date ends at the first '}'. The body is trimmed, and p_ moves past the brace before
        // the body is checked, although any failure throws anyway.
        const std::size_t end = t_.find('}', p_ + 1);
        if (end == std::string_view::npos) fail("не закрыта дата");
        const std::string_view whole = t_.substr(p_ + 1, end - p_ - 1);
        std::string_view body = trim(whole);
        p_ = end + 1;
        k.kind = Tok::Date;
        // Only an empty or blank body yields day 0 without an error.
        if (body.empty()) return k;
        if (body.front() == '^') {
            body.remove_prefix(1);
            int fragment[3] = {0, 0, 0};
            int digits[3] = {0, 0, 0};
            int n = 0;
            bool ok = true;
            // The ISO form needs exactly three groups. Separators may be '-', '/' or '.', and each
            // must follow a non-empty group, so a leading, doubled or third separator sets ok to
            // false, as does a fifth digit in a group. The year must have exactly four digits.
            for (char c : body) {
                if (isDigit(c) && digits[n] < 4) {
                    fragment[n] = fragment[n] * 10 + (c - '0');
                    ++digits[n];
                } else if ((c == '-' || c == '/' || c == '.') && n < 2 && digits[n] > 0) {
                    ++n;
                } else {
                    ok = false;
                }
            }
            if (ok && n == 2 && digits[0] == 4 && digits[1] > 0 && digits[2] > 0 &&
                scalar::validDate(fragment[0], fragment[1], fragment[2])) {
                k.day = scalar::julianDay(fragment[0], fragment[1], fragment[2]);
            }
        } else {
            k.day = scalar::julianDayOfDots(body);
        }
        // Day 0 here means that neither form produced a day, so every unreadable date ends in this
        // error.
        if (k.day == 0) fail("неверная дата {" + printable(whole, 30) + "}");
        return k;
    }

    // Every lexer error quotes the whole expression text through expressionError.
    [[noreturn]] void fail(const std::string& why) const { throw Error(expressionError(t_, why)); }

    std::string_view t_;
    std::size_t p_ = 0;
};

// Gives the names of the four key types used in messages; "?" covers a value outside the enum.
const char* typeName(KeyType t) {
    switch (t) {
        case KeyType::Character:
            return "строка";
        case KeyType::Numeric:
            return "число";
        case KeyType::Date:
            return "дата";
        case KeyType::Logical:
            return "логическое значение";
    }
    return "?";
}

// Recursive descent with one token of lookahead. Each parse function starts at tok_ and leaves
// tok_ at the first token it did not use. One Parser object serves a single run.
class Parser {
  public:
    Parser(std::string_view text, const DbfStructure& s) : text_(text), s_(s), lex_(text) {}

    // The first advance loads tok_. Anything left after the whole tree, such as an unmatched ")",
    // is reported as extra text.
    ParsedExpression run() {
        advance();
        if (tok_.kind == Tok::End) fail("пустое выражение");
        NodePtr root = parseOr();
        if (tok_.kind != Tok::End) fail("лишний текст \"" + rest() + "\"");
        return {std::move(root), slots_};
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw Error(expressionError(text_, why));
    }

    std::string rest() const { return printable(text_.substr(tok_.pos), 30); }

    void advance() { tok_ = lex_.next(); }

    // Consumes the expected token, or fails naming what was wanted and quoting the text from the
    // current token on.
    void expect(Tok kind, const char* what) {
        if (tok_.kind != kind) {
            fail(std::string("ожидается ") + what +
                 (tok_.kind == Tok::End ? " в конце выражения" : " перед \"" + rest() + "\""));
        }
        advance();
    }

    // Entering one more level of nesting.
    struct Nest {
        explicit Nest(Parser& p) : p_(p) {
            if (++p_.nesting_ > kMaxNesting) p_.fail("слишком глубокая вложенность");
        }
        ~Nest() { --p_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        Parser& p_;
    };

    // Checks a new node's depth and computes it now when it depends on no record.
    NodePtr finish(NodePtr n) {
        if (n->depth > kMaxTreeDepth) fail("слишком сложное выражение");
        if (!n->constant || n->isLiteral()) return n;
        node::Scratch scratch;
        scratch.slots.resize(static_cast<std::size_t>(slots_));
        switch (n->type) {
            case KeyType::Character:
                return std::make_unique<node::CharLiteral>(std::string(n->text(nullptr, scratch)));
            case KeyType::Numeric: {
                const double v = n->number(nullptr, scratch);
                return std::make_unique<node::NumLiteral>(v, n->decimals);
            }
            case KeyType::Date:
                return std::make_unique<node::DateLiteral>(n->day(nullptr, scratch));
            case KeyType::Logical:
                return std::make_unique<node::BoolLiteral>(n->truth(nullptr, scratch));
        }
        return n;
    }

    // where names the operation or function in the message.
    void requireType(const NodePtr& n, KeyType t, const std::string& where) {
        if (n->type != t) {
            fail(where + ": ожидается " + typeName(t) + ", а не " + typeName(n->type));
        }
    }

    NodePtr parseOr() { return parseJunction(false); }

    // One function serves both levels. With isAnd false it parses .OR., whose operands are .AND.
    // chains; with isAnd true it parses .AND., whose operands come from parseNot. A .AND. B .AND.
    // C becomes one Junction with three operands. The first operand is type-checked only when an
    // operator follows it.
    NodePtr parseJunction(bool isAnd) {
        NodePtr first = isAnd ? parseNot() : parseJunction(true);
        const Tok op = isAnd ? Tok::And : Tok::Or;
        if (tok_.kind != op) return first;
        const char* name = isAnd ? ".AND." : ".OR.";
        requireType(first, KeyType::Logical, name);
        std::vector<NodePtr> fragments;
        fragments.push_back(std::move(first));
        while (tok_.kind == op) {
            advance();
            NodePtr next = isAnd ? parseNot() : parseJunction(true);
            requireType(next, KeyType::Logical, name);
            fragments.push_back(std::move(next));
        }
        return finish(std::make_unique<node::Junction>(isAnd, std::move(fragments)));
    }

    // .NOT. binds looser than comparisons, so .NOT. A = B negates the comparison. A repeated .NOT.
    // recurses under a Nest.
    NodePtr parseNot() {
        if (tok_.kind != Tok::Not) return parseRelation();
        Nest nest(*this);
        advance();
        NodePtr arg = parseNot();
        requireType(arg, KeyType::Logical, ".NOT.");
        return finish(std::make_unique<node::Not>(std::move(arg)));
    }

    // At most one comparison is parsed here. A second comparison operator stays in tok_ and ends
    // in an error further up. The operator is read from tok_ before advance replaces it. $ needs
    // text on both sides; the other operators need two operands of one type.
    NodePtr parseRelation() {
        NodePtr a = parseSum();
        if (tok_.kind != Tok::Cmp && tok_.kind != Tok::Dollar) return a;
        const bool contains = tok_.kind == Tok::Dollar;
        const CmpOp op = tok_.cmp;
        advance();
        NodePtr b = parseSum();
        if (contains) {
            requireType(a, KeyType::Character, "операция $");
            requireType(b, KeyType::Character, "операция $");
            return finish(std::make_unique<node::Contains>(std::move(a), std::move(b)));
        }
        if (a->type != b->type) {
            fail(std::string("сравниваются разные типы: ") + typeName(a->type) + " и " +
                 typeName(b->type));
        }
        return finish(std::make_unique<node::Compare>(op, std::move(a), std::move(b)));
    }

    // The loop makes + and - left-associative, so a-b-c is (a-b)-c.
    NodePtr parseSum() {
        NodePtr a = parseUnary();
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            const bool plus = tok_.kind == Tok::Plus;
            advance();
            NodePtr b = parseUnary();
            a = combine(plus, std::move(a), std::move(b));
        }
        return a;
    }

    // Text plus text flattens into one Concat. A Concat on the left hands over its fragments, so
    // "A"+B+C ends as a single Concat of three, and each step still takes a fresh slot. A Concat
    // on the right, as in A+(B+C), stays nested. The other combinations allowed are number±number,
    // date±number, number+date and date-date.
    NodePtr combine(bool plus, NodePtr a, NodePtr b) {
        const KeyType x = a->type;
        const KeyType y = b->type;
        if (x == KeyType::Character && y == KeyType::Character && plus) {
            std::vector<NodePtr> fragments;
            if (auto* c = dynamic_cast<node::Concat*>(a.get())) {
                fragments = c->release();
            } else {
                fragments.push_back(std::move(a));
            }
            fragments.push_back(std::move(b));
            return finish(std::make_unique<node::Concat>(slots_++, std::move(fragments)));
        }
        const auto op = plus ? node::Arith::Op::Add : node::Arith::Op::Sub;
        const bool ok = (x == KeyType::Numeric && y == KeyType::Numeric) ||
                        (x == KeyType::Date && y == KeyType::Numeric) ||
                        (x == KeyType::Numeric && y == KeyType::Date && plus) ||
                        (x == KeyType::Date && y == KeyType::Date && !plus);
        if (!ok) {
            fail(std::string("операция ") + (plus ? "+" : "-") + " неприменима к типам " +
                 typeName(x) + " и " + typeName(y));
        }
        return finish(std::make_unique<node::Arith>(op, std::move(a), std::move(b)));
    }

    // A unary plus only checks that its operand is a number and adds no node. A unary minus
    // becomes Neg with a null second operand.
    NodePtr parseUnary() {
        if (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            Nest nest(*this);
            const bool minus = tok_.kind == Tok::Minus;
            advance();
            NodePtr arg = parseUnary();
            requireType(arg, KeyType::Numeric, minus ? "унарный минус" : "унарный плюс");
            if (!minus) return arg;
            return finish(
                std::make_unique<node::Arith>(node::Arith::Op::Neg, std::move(arg), nullptr));
        }
        return parsePrimary();
    }

    // The token is copied first because advance overwrites tok_. Literals are built here without
    // finish, and parentheses return the inner tree without adding a node.
    NodePtr parsePrimary() {
        Token t = tok_;
        switch (t.kind) {
            case Tok::Number:
                advance();
                return std::make_unique<node::NumLiteral>(t.number, t.decimals);
            case Tok::String:
                advance();
                return std::make_unique<node::CharLiteral>(std::move(t.text));
            case Tok::Date:
                advance();
                return std::make_unique<node::DateLiteral>(t.day);
            case Tok::True:
                advance();
                return std::make_unique<node::BoolLiteral>(true);
            case Tok::False:
                advance();
                return std::make_unique<node::BoolLiteral>(false);
            case Tok::LParen: {
                Nest nest(*this);
                advance();
                NodePtr e = parseOr();
                expect(Tok::RParen, "\")\"");
                return e;
            }
            case Tok::Ident:
                advance();
                // A name followed by "(" is a call; any other name is read as a field.
                if (tok_.kind == Tok::LParen) return parseCall(t.text);
                return field(t.text);
            case Tok::End:
                fail("выражение оборвано, ожидается значение");
            default:
                fail("ожидается значение перед \"" + rest() + "\"");
        }
    }

    // The name arrives upper-cased from the Lexer. Only fields of types C, N, F, L, and D with
    // length 8, are accepted; any other type ends in the error below.
    NodePtr field(const std::string& name) {
        const int i = s_.fieldIndex(name);
        if (i < 0) fail("нет поля " + name);
        const DbfField& f = s_.fields[static_cast<std::size_t>(i)];
        switch (f.type) {
            case 'C':
                return std::make_unique<node::CharField>(f.offset, f.length);
            case 'N':
            case 'F':
                return std::make_unique<node::NumField>(f.offset, f.length, f.decimals);
            case 'D':
                if (f.length != 8) break;
                return std::make_unique<node::DateField>(f.offset);
            case 'L':
                return std::make_unique<node::LogicalField>(f.offset);
            default:
                break;
        }
        fail("поле " + name + " типа " + std::string(1, f.type) +
             " нельзя использовать в выражении");
    }

    // An empty pair of parentheses gives zero arguments. A fourth argument fails before it is
    // parsed, and each argument is a full expression from parseOr. The result goes through finish,
    // so a call whose arguments are all constant, such as UPPER("ab"), folds to a literal.
    NodePtr parseCall(const std::string& name) {
        Nest nest(*this);
        advance();  // (
        std::vector<NodePtr> args;
        if (tok_.kind != Tok::RParen) {
            while (true) {
                if (args.size() == 3) fail("функция " + name + ": слишком много аргументов");
                args.push_back(parseOr());
                if (tok_.kind != Tok::Comma) break;
                advance();
            }
        }
        expect(Tok::RParen, "\")\"");
        return finish(call(name, std::move(args)));
    }

    void arity(const std::string& name, const std::vector<NodePtr>& args, std::size_t min,
               std::size_t max) {
        if (args.size() < min || args.size() > max) {
            fail("функция " + name + ": неверное число аргументов");
        }
    }

    // A whole-number argument that has to be known while compiling (a width or a position).
    int constInt(const std::string& name, const NodePtr& n, int min, int max) {
        if (n->type != KeyType::Numeric || !n->constant) {
            fail("функция " + name + ": ожидается число-константа");
        }
        node::Scratch none;
        const double v = n->number(nullptr, none);
        if (!(v >= min && v <= max)) {
            fail("функция " + name + ": число вне допустимых пределов");
        }
        return static_cast<int>(std::trunc(v));
    }

    // Names arrive upper-cased and are matched exactly. SUBSTR without a length reads to the end,
    // LEFT is a Slice from position 1, and RIGHT takes from the end. STR defaults to a width of 10
    // with 0 decimals. STR, DTOS, UPPER and LOWER each take a scratch slot.
    NodePtr call(const std::string& name, std::vector<NodePtr> args) {
        const std::string fn = "функция " + name;
        if (name == "SUBSTR") {
            arity(name, args, 2, 3);
            requireType(args[0], KeyType::Character, fn);
            const int start = constInt(name, args[1], 1, 65535);
            const int len = args.size() == 3 ? constInt(name, args[2], 0, 65535) : -1;
            return std::make_unique<node::Slice>(std::move(args[0]), start, len, false);
        }
        if (name == "LEFT" || name == "RIGHT") {
            arity(name, args, 2, 2);
            requireType(args[0], KeyType::Character, fn);
            const int len = constInt(name, args[1], 0, 65535);
            return std::make_unique<node::Slice>(std::move(args[0]), 1, len, name == "RIGHT");
        }
        if (name == "STR") {
            arity(name, args, 1, 3);
            requireType(args[0], KeyType::Numeric, fn);
            const int len = args.size() >= 2 ? constInt(name, args[1], 1, 255) : 10;
            const int dec = args.size() == 3 ? constInt(name, args[2], 0, 18) : 0;
            return std::make_unique<node::Str>(slots_++, std::move(args[0]), len, dec);
        }
        if (name == "DTOS") {
            arity(name, args, 1, 1);
            requireType(args[0], KeyType::Date, fn);
            return std::make_unique<node::Dtos>(slots_++, std::move(args[0]));
        }
        if (name == "CTOD") {
            arity(name, args, 1, 1);
            requireType(args[0], KeyType::Character, fn);
            return std::make_unique<node::Ctod>(std::move(args[0]));
        }
        if (name == "VAL") {
            arity(name, args, 1, 1);
            requireType(args[0], KeyType::Character, fn);
            return std::make_unique<node::Val>(std::move(args[0]));
        }
        if (name == "UPPER" || name == "LOWER") {
            arity(name, args, 1, 1);
            requireType(args[0], KeyType::Character, fn);
            return std::make_unique<node::CaseMap>(
                slots_++, std::move(args[0]),
                name == "UPPER" ? scalar::upperTable866() : scalar::lowerTable866());
        }
        // TRIM and RTRIM trim only on the right, LTRIM trims only on the left, and ALLTRIM trims
        // both sides.
        if (name == "TRIM" || name == "RTRIM" || name == "LTRIM" || name == "ALLTRIM") {
            arity(name, args, 1, 1);
            requireType(args[0], KeyType::Character, fn);
            return std::make_unique<node::Trim>(
                std::move(args[0]), name == "LTRIM" || name == "ALLTRIM", name != "LTRIM");
        }
        // EMPTY accepts an argument of any type.
        if (name == "EMPTY") {
            arity(name, args, 1, 1);
            return std::make_unique<node::Empty>(std::move(args[0]));
        }
        if (name == "DELETED") {
            arity(name, args, 0, 0);
            return std::make_unique<node::Deleted>();
        }
        fail("неизвестная функция " + name);
    }

    // s_ is a reference, so the structure must outlive the parser. slots_ counts the scratch slots
    // handed out, and run() returns it.
    std::string_view text_;
    const DbfStructure& s_;
    Lexer lex_;
    Token tok_;
    int nesting_ = 0;
    int slots_ = 0;
};

}  // namespace

// Quotes about 120 bytes of the expression at most, passed through printable.
std::string expressionError(std::string_view text, const std::string& what) {
    return "Ошибка в выражении \"" + printable(text, 120) + "\": " + what;
}

// Each call builds a fresh Parser, so the nesting and slot counts start from zero.
ParsedExpression parseExpression(std::string_view text, const DbfStructure& s) {
    return Parser(text, s).run();
}

}  // namespace lv::xbase
