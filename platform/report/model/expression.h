#pragma once
// The expression language of report templates: what a text object prints between brackets.
//
//   [DOK."SUMDOK"]             a field of a data source: source name, a dot, the field name
//                              (quoted or bare); names are matched without regard to case
//   [DStart]  ["Печатать срок платежа"]
//                              a report variable: a bare name, or any name in double quotes
//   [RUBTOSTR(DOK."SUMDOK")]   a function registered by name (case ignored); its arguments
//                              are evaluated first, left to right
//   'text'  12  12.50          literals (a quote inside a text literal is written twice)
//   + - * /  = <> < > <= >=  AND OR NOT  ( )
//                              "+" joins texts when either side is text, else adds numbers;
//                              integer and fixed-point sums stay exact (no floating point)
//   SUM(expr)  COUNT()         totals over the master rows: in a page footer those of the page,
//                              elsewhere those printed so far
//
// Nothing an expression can name reaches a file, a process or the program's state: the only
// names it resolves are the report's fields, variables and the functions registered here, and
// every function is a pure mapping of values. An unknown name is an error, never an empty text,
// so that a mistyped template is noticed at the first preview.
//
// Limits against hostile templates: an expression is at most kMaxExpressionLength bytes deep
// nesting stops at kMaxNesting levels, a call takes at most kMaxArguments arguments.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/data/value.h"

namespace lv::report {

using data::Value;

inline constexpr std::size_t kMaxExpressionLength = 4096;
inline constexpr int kMaxNesting = 64;
inline constexpr std::size_t kMaxArguments = 16;

// A syntax or evaluation error; the template layer puts the template and object names in front.
class ExpressionError : public Error {
  public:
    using Error::Error;
};

struct Node;

// What an expression reads while it is evaluated.
class Environment {
  public:
    virtual ~Environment() = default;
    // The field of the source's current record; an unknown source or field raises
    // ExpressionError.
    virtual Value field(std::string_view source, std::string_view field) const = 0;
    // The variable, or nullopt when there is none of that name.
    virtual std::optional<Value> variable(std::string_view name) const = 0;
    // The value of a SUM or COUNT call (the node identifies it); by default totals are not
    // available and raise ExpressionError.
    virtual Value aggregate(const Node& call) const;
};

using Function = std::function<Value(std::span<const Value> args)>;

// Functions by upper-cased name, with the number of arguments each accepts. Starts with the
// built-in text and number functions (see expression.cpp: TRIM, UPPER, LOWER, COPY, LENGTH,
// IIF, FORMATFLOAT, REPLACESTR, DATETOSTR, ISEMPTY).
class FunctionTable {
  public:
    FunctionTable();
    // Replaces a function of the same name.
    void add(std::string_view name, std::size_t minArgs, std::size_t maxArgs, Function fn);
    struct Entry {
        std::size_t minArgs = 0;
        std::size_t maxArgs = 0;
        Function fn;
    };
    const Entry* find(std::string_view name) const;

  private:
    std::map<std::string, Entry, std::less<>> entries_;
};

enum class NodeKind { Literal, Field, Variable, Call, Aggregate, Negate, Not, Binary };

struct Node {
    NodeKind kind = NodeKind::Literal;
    Value literal;
    std::string name;    // field source, variable, function (upper case) or operator
    std::string member;  // field name
    std::vector<std::unique_ptr<Node>> args;
};

class Expression {
  public:
    Expression() = default;
    // Raises ExpressionError with the reason and the position.
    static Expression parse(std::string_view text);

    // Raises ExpressionError for an unknown variable or function, a wrong number of arguments,
    // or what a function refuses.
    Value evaluate(const Environment& env, const FunctionTable& functions) const;
    // Checks every function name and argument count against the table.
    void check(const FunctionTable& functions) const;
    // The SUM and COUNT calls of the expression, in order.
    void collectAggregates(std::vector<const Node*>& out) const;
    // Whether the expression names a variable of that name (case ignored).
    bool usesVariable(std::string_view name) const;

    const Node* root() const { return root_.get(); }

  private:
    std::shared_ptr<const Node> root_;
};

// Evaluates one node (used by environments to evaluate the argument of a total).
Value evaluateNode(const Node& node, const Environment& env, const FunctionTable& functions);

// Arithmetic of values as expressions do it ("+", "-", "*", "/"); exported for totals.
Value applyOperator(std::string_view op, const Value& a, const Value& b);

// A text with expressions in brackets: "Сумма: [DOK."SUMDOK"] руб.". A '[' that should print
// is written "[[" .
class TextTemplate {
  public:
    TextTemplate() = default;
    static TextTemplate parse(std::string_view text);

    std::string render(const Environment& env, const FunctionTable& functions) const;
    bool isConstant() const;
    void check(const FunctionTable& functions) const;
    void collectAggregates(std::vector<const Node*>& out) const;
    bool usesVariable(std::string_view name) const;

  private:
    struct Fragment {
        std::string text;
        std::optional<Expression> expr;
    };
    std::vector<Fragment> fragments_;
};

}  // namespace lv::report
