#pragma once
// The compiled form of an xBase expression: a small tree of typed nodes evaluated straight on a
// record's bytes. Character results are views into the record or into per-node scratch buffers,
// so that evaluating a record allocates nothing once the buffers have grown.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/expr.h"

namespace lv::xbase::node {

// The reusable text buffers of one evaluation, one per node that builds text.
struct Scratch {
    std::vector<std::string> slots;
};

class Node {
  public:
    explicit Node(KeyType t) : type(t) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() = default;

    // Character results: the text, valid until the node is evaluated again.
    virtual std::string_view text(const char* rec, Scratch& s) const;
    virtual void appendText(const char* rec, Scratch& s, std::string& out) const;
    // Numeric results.
    virtual double number(const char* rec, Scratch& s) const;
    // Date results: the Julian day number, 0 for an empty date.
    virtual std::int64_t day(const char* rec, Scratch& s) const;
    // Logical results.
    virtual bool truth(const char* rec, Scratch& s) const;

    virtual bool isLiteral() const { return false; }

    KeyType type;
    int width = -1;         // character results: the fixed width, -1 when it varies by record
    int decimals = 0;       // numeric results: decimals a value of it shows
    int depth = 1;          // of the tree below and including this node
    bool constant = false;  // depends on no record: may be computed once while compiling
};
using NodePtr = std::unique_ptr<Node>;

// Sets depth and constant of a node from its operands.
void adopt(Node& n, const std::vector<const Node*>& operands);

// --- values of the record ------------------------------------------------------------------

class CharField : public Node {
  public:
    CharField(int offset, int length);
    std::string_view text(const char* rec, Scratch& s) const override;

  private:
    int offset_, length_;
};

class NumField : public Node {
  public:
    NumField(int offset, int length, int decimals);
    double number(const char* rec, Scratch& s) const override;

  private:
    int offset_, length_;
};

class DateField : public Node {
  public:
    explicit DateField(int offset);
    std::int64_t day(const char* rec, Scratch& s) const override;

  private:
    int offset_;
};

class LogicalField : public Node {
  public:
    explicit LogicalField(int offset);
    bool truth(const char* rec, Scratch& s) const override;

  private:
    int offset_;
};

class Deleted : public Node {
  public:
    Deleted() : Node(KeyType::Logical) {}
    bool truth(const char* rec, Scratch& s) const override;
};

// --- literals ---------------------------------------------------------------------------------

class CharLiteral : public Node {
  public:
    explicit CharLiteral(std::string bytes);
    std::string_view text(const char*, Scratch&) const override { return value_; }
    bool isLiteral() const override { return true; }

  private:
    std::string value_;
};

class NumLiteral : public Node {
  public:
    NumLiteral(double v, int decimals);
    double number(const char*, Scratch&) const override { return value_; }
    bool isLiteral() const override { return true; }

  private:
    double value_;
};

class DateLiteral : public Node {
  public:
    explicit DateLiteral(std::int64_t jdn);
    std::int64_t day(const char*, Scratch&) const override { return value_; }
    bool isLiteral() const override { return true; }

  private:
    std::int64_t value_;
};

class BoolLiteral : public Node {
  public:
    explicit BoolLiteral(bool v);
    bool truth(const char*, Scratch&) const override { return value_; }
    bool isLiteral() const override { return true; }

  private:
    bool value_;
};

// --- text that is built: each such node owns one scratch slot --------------------------------

class Builder : public Node {
  public:
    explicit Builder(int slot) : Node(KeyType::Character), slot_(slot) {}
    std::string_view text(const char* rec, Scratch& s) const final;
    void appendText(const char* rec, Scratch& s, std::string& out) const override = 0;

  private:
    int slot_;
};

class Concat : public Builder {
  public:
    Concat(int slot, std::vector<NodePtr> fragments);
    void appendText(const char* rec, Scratch& s, std::string& out) const override;
    // Takes over the portions of a concatenation, for "A+B+C" as one node.
    std::vector<NodePtr> release() { return std::move(fragments_); }

  private:
    std::vector<NodePtr> fragments_;
};

class CaseMap : public Builder {
  public:
    CaseMap(int slot, NodePtr arg, const std::array<unsigned char, 256>& table);
    void appendText(const char* rec, Scratch& s, std::string& out) const override;

  private:
    NodePtr arg_;
    const std::array<unsigned char, 256>& table_;
};

class Str : public Builder {
  public:
    Str(int slot, NodePtr arg, int length, int decimals);
    void appendText(const char* rec, Scratch& s, std::string& out) const override;

  private:
    NodePtr arg_;
    int length_, decimals_;
};

class Dtos : public Builder {
  public:
    Dtos(int slot, NodePtr arg);
    void appendText(const char* rec, Scratch& s, std::string& out) const override;

  private:
    NodePtr arg_;
};

// --- views into another text ------------------------------------------------------------------

// SUBSTR / LEFT / RIGHT: `start` is 1-based; length -1 = to the end. fromRight takes the last
// `length` characters.
class Slice : public Node {
  public:
    Slice(NodePtr arg, int start, int length, bool fromRight);
    std::string_view text(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
    int start_, length_;
    bool fromRight_;
};

class Trim : public Node {
  public:
    Trim(NodePtr arg, bool left, bool right);
    std::string_view text(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
    bool left_, right_;
};

// --- conversions and arithmetic -------------------------------------------------------------

class Ctod : public Node {
  public:
    explicit Ctod(NodePtr arg);
    std::int64_t day(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
};

class Val : public Node {
  public:
    explicit Val(NodePtr arg);
    double number(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
};

// Numbers: a + b, a - b, -a (b null). Dates: date ± days, date - date.
class Arith : public Node {
  public:
    enum class Op { Add, Sub, Neg };
    Arith(Op op, NodePtr a, NodePtr b);
    double number(const char* rec, Scratch& s) const override;
    std::int64_t day(const char* rec, Scratch& s) const override;

  private:
    Op op_;
    NodePtr a_, b_;
};

// --- conditions -------------------------------------------------------------------------------

class Empty : public Node {
  public:
    explicit Empty(NodePtr arg);
    bool truth(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
};

class Not : public Node {
  public:
    explicit Not(NodePtr arg);
    bool truth(const char* rec, Scratch& s) const override;

  private:
    NodePtr arg_;
};

// .AND. / .OR. over a list, stopping at the first operand that decides.
class Junction : public Node {
  public:
    Junction(bool isAnd, std::vector<NodePtr> fragments);
    bool truth(const char* rec, Scratch& s) const override;
    bool isAnd() const { return isAnd_; }
    std::vector<NodePtr> release() { return std::move(fragments_); }

  private:
    bool isAnd_;
    std::vector<NodePtr> fragments_;
};

enum class CmpOp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

// Compares two operands of one type. Text: "=" and the orderings compare the left value over the
// length of the right one (blank-padded; an empty right side is equal to anything), "==" compares
// both whole, trailing blanks ignored; bytes compare unsigned (the DOS code page's order).
class Compare : public Node {
  public:
    Compare(CmpOp op, NodePtr a, NodePtr b);
    bool truth(const char* rec, Scratch& s) const override;

  private:
    CmpOp op_;
    NodePtr a_, b_;
};

// a $ b: the text a occurs in b (an empty a occurs nowhere).
class Contains : public Node {
  public:
    Contains(NodePtr a, NodePtr b);
    bool truth(const char* rec, Scratch& s) const override;

  private:
    NodePtr a_, b_;
};

// Three-way comparisons of text as described for Compare.
int compareOverRight(std::string_view a, std::string_view b);
int compareExact(std::string_view a, std::string_view b);

}  // namespace lv::xbase::node
