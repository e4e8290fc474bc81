#include "platform/xbase/expr_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/text.h"
#include "platform/xbase/expr_scalars.h"

namespace lv::xbase::node {

namespace {

int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares the bytes of a against blanks (a's tail beyond the other operand).
int compareWithBlanks(std::string_view a) {
    for (char c : a) {
        const auto b = static_cast<unsigned char>(c);
        if (b != ' ') return b < ' ' ? -1 : 1;
    }
    return 0;
}

bool isBlankText(std::string_view t) {
    for (char c : t) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

template <typename T>
bool ordered(CmpOp op, T a, T b) {
    switch (op) {
        case CmpOp::Eq:
        case CmpOp::ExactEq:
            return a == b;
        case CmpOp::Ne:
            return a != b;
        case CmpOp::Lt:
            return a < b;
        case CmpOp::Le:
            return a <= b;
        case CmpOp::Gt:
            return a > b;
        case CmpOp::Ge:
            return a >= b;
    }
    return false;
}

}  // namespace

// --- Node -------------------------------------------------------------------------------------

std::string_view Node::text(const char*, Scratch&) const {
    return {};
}
void Node::appendText(const char* rec, Scratch& s, std::string& out) const {
    out.append(text(rec, s));
}
double Node::number(const char*, Scratch&) const {
    return 0.0;
}
std::int64_t Node::day(const char*, Scratch&) const {
    return 0;
}
bool Node::truth(const char*, Scratch&) const {
    return false;
}

void adopt(Node& n, const std::vector<const Node*>& operands) {
    int d = 0;
    bool c = true;
    for (const Node* o : operands) {
        d = std::max(d, o->depth);
        c = c && o->constant;
    }
    n.depth = d + 1;
    n.constant = c;
}

// --- fields -----------------------------------------------------------------------------------

CharField::CharField(int offset, int length)
    : Node(KeyType::Character), offset_(offset), length_(length) {
    width = length;
}
std::string_view CharField::text(const char* rec, Scratch&) const {
    return {rec + offset_, static_cast<std::size_t>(length_)};
}

NumField::NumField(int offset, int length, int dec)
    : Node(KeyType::Numeric), offset_(offset), length_(length) {
    decimals = dec;
}
double NumField::number(const char* rec, Scratch&) const {
    return scalar::parseNumber({rec + offset_, static_cast<std::size_t>(length_)});
}

DateField::DateField(int offset) : Node(KeyType::Date), offset_(offset) {}
std::int64_t DateField::day(const char* rec, Scratch&) const {
    return scalar::julianDayOfField(rec + offset_);
}

LogicalField::LogicalField(int offset) : Node(KeyType::Logical), offset_(offset) {}
bool LogicalField::truth(const char* rec, Scratch&) const {
    const char c = rec[offset_];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool Deleted::truth(const char* rec, Scratch&) const {
    return rec[0] == '*';
}

// --- literals ---------------------------------------------------------------------------------

CharLiteral::CharLiteral(std::string bytes) : Node(KeyType::Character), value_(std::move(bytes)) {
    width = static_cast<int>(value_.size());
    constant = true;
}
NumLiteral::NumLiteral(double v, int dec) : Node(KeyType::Numeric), value_(v) {
    decimals = dec;
    constant = true;
}
DateLiteral::DateLiteral(std::int64_t jdn) : Node(KeyType::Date), value_(jdn) {
    constant = true;
}
BoolLiteral::BoolLiteral(bool v) : Node(KeyType::Logical), value_(v) {
    constant = true;
}

// --- builders ---------------------------------------------------------------------------------

std::string_view Builder::text(const char* rec, Scratch& s) const {
    std::string& buf = s.slots[static_cast<std::size_t>(slot_)];
    buf.clear();
    appendText(rec, s, buf);
    return buf;
}

Concat::Concat(int slot, std::vector<NodePtr> fragments)
    : Builder(slot), fragments_(std::move(fragments)) {
    std::vector<const Node*> ops;
    width = 0;
    for (const auto& p : fragments_) {
        ops.push_back(p.get());
        width = (width < 0 || p->width < 0) ? -1 : width + p->width;
    }
    adopt(*this, ops);
}
void Concat::appendText(const char* rec, Scratch& s, std::string& out) const {
    for (const auto& p : fragments_) p->appendText(rec, s, out);
}

CaseMap::CaseMap(int slot, NodePtr arg, const std::array<unsigned char, 256>& table)
    : Builder(slot), arg_(std::move(arg)), table_(table) {
    width = arg_->width;
    adopt(*this, {arg_.get()});
}
void CaseMap::appendText(const char* rec, Scratch& s, std::string& out) const {
    std::string_view t = arg_->text(rec, s);
    const std::size_t at = out.size();
    out.resize(at + t.size());
    char* dst = out.data() + at;
    for (std::size_t i = 0; i < t.size(); ++i) {
        dst[i] = static_cast<char>(table_[static_cast<unsigned char>(t[i])]);
    }
}

Str::Str(int slot, NodePtr arg, int length, int dec)
    : Builder(slot), arg_(std::move(arg)), length_(length), decimals_(dec) {
    width = length;
    adopt(*this, {arg_.get()});
}
void Str::appendText(const char* rec, Scratch& s, std::string& out) const {
    scalar::appendStr(arg_->number(rec, s), length_, decimals_, out);
}

Dtos::Dtos(int slot, NodePtr arg) : Builder(slot), arg_(std::move(arg)) {
    width = 8;
    adopt(*this, {arg_.get()});
}
void Dtos::appendText(const char* rec, Scratch& s, std::string& out) const {
    scalar::appendCompactDate(arg_->day(rec, s), out);
}

// --- views ------------------------------------------------------------------------------------

Slice::Slice(NodePtr arg, int start, int length, bool fromRight)
    : Node(KeyType::Character),
      arg_(std::move(arg)),
      start_(start),
      length_(length),
      fromRight_(fromRight) {
    const int w = arg_->width;
    if (w >= 0) {
        if (fromRight_) {
            width = std::min(length_, w);
        } else if (start_ < 1 || start_ > w) {
            width = 0;
        } else {
            width = length_ < 0 ? w - start_ + 1 : std::min(length_, w - start_ + 1);
        }
    }
    adopt(*this, {arg_.get()});
}
std::string_view Slice::text(const char* rec, Scratch& s) const {
    std::string_view t = arg_->text(rec, s);
    if (fromRight_) {
        const auto n = std::min(t.size(), static_cast<std::size_t>(length_));
        return t.substr(t.size() - n);
    }
    if (start_ < 1 || static_cast<std::size_t>(start_) > t.size()) return {};
    t.remove_prefix(static_cast<std::size_t>(start_ - 1));
    if (length_ >= 0) t = t.substr(0, static_cast<std::size_t>(length_));
    return t;
}

Trim::Trim(NodePtr arg, bool left, bool right)
    : Node(KeyType::Character), arg_(std::move(arg)), left_(left), right_(right) {
    adopt(*this, {arg_.get()});
}
std::string_view Trim::text(const char* rec, Scratch& s) const {
    std::string_view t = arg_->text(rec, s);
    if (right_) t = trimRight(t);
    if (left_) t = trimLeft(t);
    return t;
}

// --- conversions and arithmetic ---------------------------------------------------------------

Ctod::Ctod(NodePtr arg) : Node(KeyType::Date), arg_(std::move(arg)) {
    adopt(*this, {arg_.get()});
}
std::int64_t Ctod::day(const char* rec, Scratch& s) const {
    return scalar::julianDayOfDots(arg_->text(rec, s));
}

Val::Val(NodePtr arg) : Node(KeyType::Numeric), arg_(std::move(arg)) {
    decimals = 2;
    adopt(*this, {arg_.get()});
}
double Val::number(const char* rec, Scratch& s) const {
    return scalar::parseNumber(arg_->text(rec, s));
}

Arith::Arith(Op op, NodePtr a, NodePtr b)
    : Node(KeyType::Numeric), op_(op), a_(std::move(a)), b_(std::move(b)) {
    if (op_ == Op::Neg) {
        decimals = a_->decimals;
        adopt(*this, {a_.get()});
        return;
    }
    const bool aDate = a_->type == KeyType::Date;
    const bool bDate = b_->type == KeyType::Date;
    // date ± days and days + date are dates; date - date is a number of days
    if (aDate != bDate) {
        type = KeyType::Date;
        if (bDate) std::swap(a_, b_);
    }
    decimals = std::max(a_->decimals, b_->decimals);
    adopt(*this, {a_.get(), b_.get()});
}
double Arith::number(const char* rec, Scratch& s) const {
    if (op_ == Op::Neg) return -a_->number(rec, s);
    if (a_->type == KeyType::Date) {  // date - date
        const std::int64_t x = a_->day(rec, s);
        const std::int64_t y = b_->day(rec, s);
        return static_cast<double>(x - y);
    }
    const double x = a_->number(rec, s);
    const double y = b_->number(rec, s);
    return op_ == Op::Add ? x + y : x - y;
}
std::int64_t Arith::day(const char* rec, Scratch& s) const {
    const std::int64_t d = a_->day(rec, s);
    if (d == 0) return 0;  // an empty date stays empty
    const double days = b_->number(rec, s);
    if (!(days > -1e7 && days < 1e7)) return 0;  // beyond any calendar date
    const std::int64_t n = std::llround(days);
    const std::int64_t r = op_ == Op::Add ? d + n : d - n;
    int y, m, dd;
    return scalar::civilDate(r, y, m, dd) ? r : 0;
}

// --- conditions -------------------------------------------------------------------------------

Empty::Empty(NodePtr arg) : Node(KeyType::Logical), arg_(std::move(arg)) {
    adopt(*this, {arg_.get()});
}
bool Empty::truth(const char* rec, Scratch& s) const {
    switch (arg_->type) {
        case KeyType::Character:
            return isBlankText(arg_->text(rec, s));
        case KeyType::Numeric:
            return arg_->number(rec, s) == 0;
        case KeyType::Date:
            return arg_->day(rec, s) == 0;
        case KeyType::Logical:
            return !arg_->truth(rec, s);
    }
    return false;
}

Not::Not(NodePtr arg) : Node(KeyType::Logical), arg_(std::move(arg)) {
    adopt(*this, {arg_.get()});
}
bool Not::truth(const char* rec, Scratch& s) const {
    return !arg_->truth(rec, s);
}

Junction::Junction(bool isAnd, std::vector<NodePtr> fragments)
    : Node(KeyType::Logical), isAnd_(isAnd), fragments_(std::move(fragments)) {
    std::vector<const Node*> ops;
    for (const auto& p : fragments_) ops.push_back(p.get());
    adopt(*this, ops);
}
bool Junction::truth(const char* rec, Scratch& s) const {
    for (const auto& p : fragments_) {
        if (p->truth(rec, s) != isAnd_) return !isAnd_;
    }
    return isAnd_;
}

int compareOverRight(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) return sign(c);
    // a shorter than b: a's missing tail counts as blanks
    return -compareWithBlanks(b.substr(n));
}

int compareExact(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) return sign(c);
    if (a.size() > n) return compareWithBlanks(a.substr(n));
    return -compareWithBlanks(b.substr(n));
}

Compare::Compare(CmpOp op, NodePtr a, NodePtr b)
    : Node(KeyType::Logical), op_(op), a_(std::move(a)), b_(std::move(b)) {
    adopt(*this, {a_.get(), b_.get()});
}
bool Compare::truth(const char* rec, Scratch& s) const {
    switch (a_->type) {
        case KeyType::Character: {
            std::string_view x = a_->text(rec, s);
            std::string_view y = b_->text(rec, s);
            const int c = op_ == CmpOp::ExactEq ? compareExact(x, y) : compareOverRight(x, y);
            return ordered(op_, c, 0);
        }
        case KeyType::Numeric:
            return ordered(op_, a_->number(rec, s), b_->number(rec, s));
        case KeyType::Date:
            return ordered(op_, a_->day(rec, s), b_->day(rec, s));
        case KeyType::Logical:
            return ordered(op_, a_->truth(rec, s), b_->truth(rec, s));
    }
    return false;
}

Contains::Contains(NodePtr a, NodePtr b)
    : Node(KeyType::Logical), a_(std::move(a)), b_(std::move(b)) {
    adopt(*this, {a_.get(), b_.get()});
}
bool Contains::truth(const char* rec, Scratch& s) const {
    std::string_view x = a_->text(rec, s);
    if (x.empty()) return false;
    std::string_view y = b_->text(rec, s);
    return y.find(x) != std::string_view::npos;
}

}  // namespace lv::xbase::node
