#pragma once
// Edit masks as the forms and the data module write them ("!00.00.0000;1; "), for QLineEdit.
//
// A mask has three fields separated by ';':
//   1. the positions: 0 digit required, 9 digit optional, # digit or sign optional, L letter
//      required, l letter optional, A letter or digit required, a optional, C any character
//      required, c optional; any other character is a literal shown in its place (\ makes the
//      next character a literal, _ is a literal blank, / the date separator and : the time
//      separator). Directives take no position: > upper case and < lower case for what
//      follows, <> neither; ! means unfilled optional positions are leading blanks of the value
//      rather than trailing ones.
//   2. "0": the value holds the typed characters only; anything else (or nothing): the value
//      holds the literals too, position by position.
//   3. the character shown in unfilled positions ('_' when the field is missing).
//
// QLineEdit::setInputMask speaks another language: the classes have other letters (its 9 is a
// required digit, its 0 an optional one), a literal must be escaped when it is one of its
// letters, and its text() drops blanks inside the text. So the mask is translated, the line
// edit's displayText() is the edit text, and value() makes the field value of it.
//
// Choices:
//   - Every position is optional for Qt. Qt refuses to load a blank into a required position
//     (the rest of the text shifts) and, while a required position is blank, suppresses
//     returnPressed and editingFinished, which the forms' Enter chains rely on. Required
//     positions are checked by isComplete() where a form asks for a complete entry; left
//     blank, they are blanks of the value as any unfilled position.
//   - The date separator is '.' and the time separator ':', as the program's users have them,
//     whatever the locale: "!00/0000;0; " shows "12.2024" and gives "122024".

#include <QChar>
#include <QString>
#include <QStringView>
#include <vector>

class QLineEdit;

namespace lv::ui {

class EditMask {
  public:
    // An empty mask: the text is the value.
    EditMask() = default;
    explicit EditMask(QStringView mask);

    bool isEmpty() const { return slots_.empty(); }
    // Positions of the edit text (literals included).
    int length() const { return static_cast<int>(slots_.size()); }
    QChar blank() const { return blank_; }

    // The mask for QLineEdit::setInputMask ("" for an empty mask).
    QString inputMask() const;

    // The edit text that shows a field value: the value's characters go into the positions
    // (in their case, when the mask converts), a character a position does not take and a
    // blank of the value leave the position unfilled.
    QString editText(QStringView value) const;
    // The field value of an edit text: unfilled positions as blanks; without the literals and
    // with the leading (!) or trailing blanks cut when the mask does not save literals.
    QString value(QStringView editText) const;

    // Every required position of the edit text is filled.
    bool isComplete(QStringView editText) const;
    // No position of the edit text is filled.
    bool isBlank(QStringView editText) const;

    // Puts the mask on a line edit (cutting its text to the mask), shows a value in it, and
    // reads its value.
    void applyTo(QLineEdit& edit) const;
    void show(QLineEdit& edit, const QString& value) const;
    QString valueOf(const QLineEdit& edit) const;

  private:
    // The order after Literal is that of Qt's classes in inputMask().
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
    enum class Case { Keep, Upper, Lower };
    struct Slot {
        Kind kind = Kind::Literal;
        QChar literal;
        bool required = false;
        Case letterCase = Case::Keep;
    };

    bool takes(const Slot& s, QChar c) const;
    QChar converted(const Slot& s, QChar c) const;
    bool filled(const Slot& s, QChar c) const;
    int inputCount() const;

    std::vector<Slot> slots_;
    bool saveLiterals_ = true;
    bool leadingBlanks_ = false;  // the ! directive
    QChar blank_ = QLatin1Char('_');
};

}  // namespace lv::ui
