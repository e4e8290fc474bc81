#include "platform/xbase/expr.h"

#include <bit>
#include <cmath>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/xbase/expr_nodes.h"
#include "platform/xbase/expr_parser.h"
#include "platform/xbase/expr_scalars.h"

namespace lv::xbase {

namespace {

// The longest key a compound index tag takes.
constexpr int kMaxExprKeyLength = 240;

// Delphi's day 0 (30.12.1899) as a Julian day number.
constexpr std::int64_t kJdnOfDelphiDay0 = 2415019;

// Text buffers of the evaluations running on this thread. One evaluation never starts another,
// so every expression may share them.
node::Scratch& scratch(int slots) {
    thread_local node::Scratch s;
    if (s.slots.size() < static_cast<std::size_t>(slots))
        s.slots.resize(static_cast<std::size_t>(slots));
    return s;
}

}  // namespace

std::string encodeNumericKey(double v) {
    std::string k(8, '\0');
    scalar::putNumericKey(v, k.data());
    return k;
}

double decodeNumericKey(std::string_view key8) {
    if (key8.size() < 8) return 0.0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(key8[static_cast<std::size_t>(i)]);
    bits = (bits >> 63) != 0 ? (bits & ~(std::uint64_t{1} << 63)) : ~bits;
    return std::bit_cast<double>(bits);
}

std::string encodeDateKey(const Date& d) {
    return encodeNumericKey(d.isNull() ? 0.0
                                       : static_cast<double>(d.delphiDay() + kJdnOfDelphiDay0));
}

struct Expression::Impl {
    std::string text;
    node::NodePtr root;
    int slots = 0;
    KeyType type = KeyType::Character;
    int keyLength = 0;
};

Expression::Expression(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

Expression Expression::compile(std::string_view text, const DbfStructure& s) {
    return compileAs(text, s, false);
}

Expression compileFilter(std::string_view text, const DbfStructure& s) {
    return Expression::compileAs(text, s, true);
}

Expression Expression::compileAs(std::string_view text, const DbfStructure& s, bool filter) {
    ParsedExpression p = parseExpression(text, s);
    auto impl = std::make_unique<Impl>();
    impl->text = std::string(text);
    impl->type = p.root->type;
    impl->slots = p.slots;
    if (filter && impl->type != KeyType::Logical) {
        throw Error(expressionError(text, "условие должно иметь логическое значение"));
    }
    switch (impl->type) {
        case KeyType::Character:
            // An index key has one width for every record.
            if (p.root->width < 0) {
                throw Error(
                    expressionError(text, "длина значения зависит от записи (TRIM и т.п.)"));
            }
            if (p.root->width == 0) throw Error(expressionError(text, "пустое значение"));
            if (p.root->width > kMaxExprKeyLength) {
                throw Error(expressionError(
                    text, "длина значения больше " + std::to_string(kMaxExprKeyLength) + " байт"));
            }
            impl->keyLength = p.root->width;
            break;
        case KeyType::Numeric:
        case KeyType::Date:
            impl->keyLength = 8;
            break;
        case KeyType::Logical:
            impl->keyLength = 1;
            break;
    }
    impl->root = std::move(p.root);
    return Expression(std::move(impl));
}

const std::string& Expression::text() const {
    return impl_->text;
}
KeyType Expression::type() const {
    return impl_->type;
}
int Expression::keyLength() const {
    return impl_->keyLength;
}

void Expression::evalKey(const char* record, std::string& out) const {
    node::Scratch& s = scratch(impl_->slots);
    const node::Node& root = *impl_->root;
    switch (impl_->type) {
        case KeyType::Character:
            out.clear();
            root.appendText(record, s, out);
            out.resize(static_cast<std::size_t>(impl_->keyLength), ' ');
            return;
        case KeyType::Numeric:
            out.resize(8);
            scalar::putNumericKey(root.number(record, s), out.data());
            return;
        case KeyType::Date:
            out.resize(8);
            scalar::putNumericKey(static_cast<double>(root.day(record, s)), out.data());
            return;
        case KeyType::Logical:
            out.assign(1, root.truth(record, s) ? 'T' : 'F');
            return;
    }
}

bool Expression::evalBool(const char* record) const {
    if (impl_->type != KeyType::Logical) {
        throw Error(expressionError(impl_->text, "условие должно иметь логическое значение"));
    }
    return impl_->root->truth(record, scratch(impl_->slots));
}

data::Value Expression::evalValue(const char* record) const {
    node::Scratch& s = scratch(impl_->slots);
    const node::Node& root = *impl_->root;
    switch (impl_->type) {
        case KeyType::Character:
            return data::Value::text(toUtf8(root.text(record, s), CodePage::Cp866));
        case KeyType::Numeric: {
            const double v = root.number(record, s);
            const int dec = root.decimals < 0 ? 0 : (root.decimals > 9 ? 9 : root.decimals);
            const double scaled = v * std::pow(10.0, dec);
            if (std::isfinite(scaled) && std::fabs(scaled) < 9e15) {
                return data::Value::decimal(std::llround(scaled), dec);
            }
            return data::Value::floating(v);
        }
        case KeyType::Date: {
            int y, m, d;
            const std::int64_t jdn = root.day(record, s);
            if (jdn == 0 || !scalar::civilDate(jdn, y, m, d)) return data::Value::date(Date());
            return data::Value::date(Date::fromYmd(y, m, d).value_or(Date()));
        }
        case KeyType::Logical:
            return data::Value::boolean(root.truth(record, s));
    }
    return {};
}

std::string Expression::keyFromValue(const data::Value& v, bool partial) const {
    switch (impl_->type) {
        case KeyType::Character: {
            std::string k = fromUtf8(v.asText(), CodePage::Cp866);
            const auto len = static_cast<std::size_t>(impl_->keyLength);
            if (!partial || k.size() > len) k.resize(len, ' ');
            return k;
        }
        case KeyType::Numeric:
            return encodeNumericKey(v.asDouble());
        case KeyType::Date:
            return encodeDateKey(v.asDate());
        case KeyType::Logical:
            return v.asBool() ? "T" : "F";
    }
    return {};
}

}  // namespace lv::xbase
