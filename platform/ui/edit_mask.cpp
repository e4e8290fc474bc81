#include "platform/ui/edit_mask.h"

#include <QLineEdit>
#include <algorithm>
#include <iterator>

namespace lv::ui {

EditMask::EditMask(QStringView mask) {
    // The position characters: upper case (and 0) required, lower case (and 9, #) optional.
    struct InputChar {
        char16_t c;
        Kind kind;
        bool required;
    };
    static constexpr InputChar kInputs[] = {
        {u'0', Kind::Digit, true},          {u'9', Kind::Digit, false},
        {u'#', Kind::DigitOrSign, false},   {u'L', Kind::Letter, true},
        {u'l', Kind::Letter, false},        {u'A', Kind::LetterOrDigit, true},
        {u'a', Kind::LetterOrDigit, false}, {u'C', Kind::Any, true},
        {u'c', Kind::Any, false},
    };
    Case letterCase = Case::Keep;
    qsizetype i = 0;
    auto literal = [&](QChar c) {
        Slot s;
        s.literal = c;
        slots_.push_back(s);
    };
    auto input = [&](Kind kind, bool required) {
        Slot s;
        s.kind = kind;
        s.required = required;
        s.letterCase = letterCase;
        slots_.push_back(s);
    };
    for (; i < mask.size() && mask[i] != QLatin1Char(';'); ++i) {
        const char16_t c = mask[i].unicode();
        switch (c) {
            case u'!':
                leadingBlanks_ = true;
                break;
            case u'>':
                letterCase = Case::Upper;
                break;
            case u'<':
                if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                    letterCase = Case::Keep;
                    ++i;
                } else {
                    letterCase = Case::Lower;
                }
                break;
            case u'\\':
                if (i + 1 < mask.size()) literal(mask[++i]);
                break;
            case u'_':
                literal(QLatin1Char(' '));
                break;
            case u'/':
                literal(QLatin1Char('.'));
                break;
            default: {
                const auto* in = std::find_if(std::begin(kInputs), std::end(kInputs),
                                              [c](const InputChar& x) { return x.c == c; });
                if (in != std::end(kInputs)) {
                    input(in->kind, in->required);
                } else {
                    literal(mask[i]);
                }
                break;
            }
        }
    }
    // The second field: "0" keeps the literals out of the value.
    if (i < mask.size()) {
        ++i;
        const qsizetype end = mask.indexOf(QLatin1Char(';'), i);
        const QStringView save = mask.mid(i, (end < 0 ? mask.size() : end) - i);
        saveLiterals_ = save != u"0";
        if (end >= 0 && end + 1 < mask.size()) blank_ = mask[end + 1];
    }
}

QString EditMask::inputMask() const {
    if (slots_.empty()) return {};
    QString out;
    Case emitted = Case::Keep;
    for (const Slot& s : slots_) {
        if (s.kind == Kind::Literal) {
            out += QLatin1Char('\\');
            out += s.literal;
            continue;
        }
        if (s.letterCase != emitted) {
            out += s.letterCase == Case::Upper   ? QLatin1Char('>')
                   : s.letterCase == Case::Lower ? QLatin1Char('<')
                                                 : QLatin1Char('!');
            emitted = s.letterCase;
        }
        // Qt's optional class of each kind, in the order of Kind after Literal.
        static constexpr char kQtClass[] = {'0', '#', 'a', 'n', 'x'};
        out += QLatin1Char(kQtClass[static_cast<int>(s.kind) - 1]);
    }
    out += QLatin1Char(';');
    out += blank_;
    return out;
}

bool EditMask::takes(const Slot& s, QChar c) const {
    if (c == blank_ || c == QLatin1Char(' ')) return false;
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    switch (s.kind) {
        case Kind::Digit:
            return digit;
        case Kind::DigitOrSign:
            return digit || c == QLatin1Char('+') || c == QLatin1Char('-');
        case Kind::Letter:
            return c.isLetter();
        case Kind::LetterOrDigit:
            return c.isLetterOrNumber();
        case Kind::Any:
            return c.isPrint();
        case Kind::Literal:
            break;
    }
    return false;
}

QChar EditMask::converted(const Slot& s, QChar c) const {
    if (s.letterCase == Case::Upper) return c.toUpper();
    if (s.letterCase == Case::Lower) return c.toLower();
    return c;
}

// A position holds a typed character (a blank typed into a "c" position counts as unfilled).
bool EditMask::filled(const Slot& s, QChar c) const {
    return s.kind != Kind::Literal && c != blank_ && c != QLatin1Char(' ');
}

int EditMask::inputCount() const {
    int n = 0;
    for (const Slot& s : slots_) n += s.kind == Kind::Literal ? 0 : 1;
    return n;
}

QString EditMask::editText(QStringView value) const {
    if (slots_.empty()) return value.toString();
    // The characters that go to the positions: all positions when the value holds the
    // literals, else the input positions; a short value is padded on the blank side.
    const int want = saveLiterals_ ? length() : inputCount();
    QString chars = value.left(want).toString();
    if (chars.size() < want) {
        const QString pad(want - chars.size(), QLatin1Char(' '));
        chars = leadingBlanks_ ? pad + chars : chars + pad;
    }
    QString out;
    out.reserve(length());
    qsizetype next = 0;
    for (const Slot& s : slots_) {
        if (s.kind == Kind::Literal) {
            out += s.literal;
            if (saveLiterals_) ++next;
            continue;
        }
        const QChar c = converted(s, chars[next++]);
        out += takes(s, c) ? c : blank_;
    }
    return out;
}

QString EditMask::value(QStringView editText) const {
    if (slots_.empty()) return editText.toString();
    QString out;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const qsizetype at = static_cast<qsizetype>(i);
        const QChar c = at < editText.size() ? editText[at] : blank_;
        if (s.kind == Kind::Literal) {
            if (saveLiterals_) out += s.literal;
        } else {
            out += filled(s, c) ? c : QLatin1Char(' ');
        }
    }
    if (!saveLiterals_) {
        if (leadingBlanks_) {
            qsizetype lead = 0;
            while (lead < out.size() && out[lead] == QLatin1Char(' ')) ++lead;
            out.remove(0, lead);
        } else {
            qsizetype end = out.size();
            while (end > 0 && out[end - 1] == QLatin1Char(' ')) --end;
            out.truncate(end);
        }
    }
    return out;
}

bool EditMask::isComplete(QStringView editText) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const qsizetype at = static_cast<qsizetype>(i);
        const QChar c = at < editText.size() ? editText[at] : blank_;
        if (slots_[i].required && !filled(slots_[i], c)) return false;
    }
    return true;
}

bool EditMask::isBlank(QStringView editText) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const qsizetype at = static_cast<qsizetype>(i);
        if (at < editText.size() && filled(slots_[i], editText[at])) return false;
    }
    return true;
}

void EditMask::applyTo(QLineEdit& edit) const {
    edit.setInputMask(inputMask());
}

void EditMask::show(QLineEdit& edit, const QString& value) const {
    edit.setText(editText(value));
}

QString EditMask::valueOf(const QLineEdit& edit) const {
    return value(slots_.empty() ? edit.text() : edit.displayText());
}

}  // namespace lv::ui
