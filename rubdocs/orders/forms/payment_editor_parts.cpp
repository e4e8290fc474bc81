/*
 * Shared pieces of the two payment order editors. Free builders return plain structs of widget
 * pointers that each editor places in its own layout. The two field-exit functions judge the typed
 * number and amount through core code and report failures through Prompt. PickerKeys turns
 * function keys into presses of picker buttons by filtering key presses on every child of the
 * dialog. PaymentEditorDialog holds the data module, the prompt and the controls both editors fill
 * in, and owns the key handlers it deletes.
 */
#include "rubdocs/orders/forms/payment_editor_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "core/documents/document_amount.h"
#include "core/documents/document_number.h"
#include "core/storage/data_module.h"
#include "core/text/amount_words.h"
#include "platform/base/error.h"
#include "platform/base/money.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/input_keys.h"
#include "rubdocs/orders/doc_number.h"
#include "rubdocs/orders/forms/amount_words_box.h"
#include "rubdocs/orders/forms/no_doc_err.h"
#include "rubdocs/orders/payment_order_editor.h"

namespace lv::rubdocs::editor {

using lv::ui::EditMask;
using lv::ui::toQString;
using lv::ui::toStd;

QLineEdit* lineEdit(const char* name, bool readOnly) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    // A read-only edit takes ClickFocus, so keyboard focus moves past it. Builders that want it
    // reachable (DBE101, DBE104, DBE106, DBE110) set StrongFocus again afterwards.
    if (readOnly) e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

void limitPlainText(QPlainTextEdit* edit, int maxChars) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        // characterCount counts the final paragraph separator, hence the -1. With maxChars 189 and
        // 192 characters, characterCount is 193 and over is 3.
        const int over = static_cast<int>(edit->document()->characterCount()) - 1 - maxChars;
        if (over <= 0) return;
        // What was just typed or pasted stands before the cursor; a text put in whole (the
        // cursor at its start) loses its end.
        const int at = edit->textCursor().position();
        // Three characters typed with the cursor ending at 100 removes 97..100. With setPlainText
        // the cursor is at 0, which is less than over, so 189..192 is cut from the end.
        const int from = at >= over ? at - over : maxChars;
        QTextCursor cut(edit->document());
        cut.setPosition(from);
        cut.setPosition(from + over, QTextCursor::KeepAnchor);
        // The removal fires textChanged again, but over is then 0 and the handler returns at once.
        cut.removeSelectedText();
        QApplication::beep();
    });
}

QToolButton* pickerButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("…"));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QWidget* withButton(QLineEdit* edit, QToolButton* button) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    // No margins, so the edit lines up with the plain edits in the other grid cells.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return w;
}

QHBoxLayout* rowLayout() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    return row;
}

QString maskValue(const char* mask, const QLineEdit* e) {
    return EditMask(QString::fromLatin1(mask)).valueOf(*e);
}

void showMasked(const char* mask, QLineEdit* e, const std::string& value) {
    EditMask(QString::fromUtf8(mask)).show(*e, toQString(value));
}

std::string plainText(const QPlainTextEdit* e) {
    std::string s = toStd(e->toPlainText());
    // Each CR or LF becomes one blank, so a CRLF pair becomes two blanks.
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

void paintRed(QWidget* w, bool red) {
    // The mark is kept as a dynamic property besides the style sheet, so it can be read back
    // without parsing the sheet.
    w->setProperty("lvRed", red);
    // The field itself is marked, not only its text: an empty amount or date marked bad shows
    // too. The background stays the palette's, which the focus paints yellow.
    w->setStyleSheet(red ? QStringLiteral("color: red; border: 2px solid red;") : QString());
}

// ---------------------------------------------------------------- head row, buttons

HeadRow buildHeadRow(QWidget* owner, const char* numberMask, int numberWidth) {
    HeadRow h;
    h.number = lineEdit("edNumber");
    EditMask(QString::fromLatin1(numberMask)).applyTo(*h.number);
    h.number->setMaximumWidth(numberWidth);
    h.date = lineEdit("meData");
    EditMask(QString::fromLatin1(kDateMask)).applyTo(*h.date);
    h.date->setMaximumWidth(100);
    h.kind = new QComboBox;
    h.kind->setObjectName(QStringLiteral("cbVidPl"));
    for (const char* k : kPaymentKinds) h.kind->addItem(QString::fromUtf8(k));
    h.dbe101 = lineEdit("DBE101", true);
    // Read-only, so only a picker fills it, yet StrongFocus lets the keyboard reach it.
    h.dbe101->setFocusPolicy(Qt::StrongFocus);
    h.dbe101->setMaximumWidth(50);
    h.b101 = pickerButton(owner);
    h.b101->setObjectName(QStringLiteral("DBE101Btn"));
    h.layout = rowLayout();
    h.layout->addWidget(new QLabel(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №")));
    h.layout->addWidget(h.number);
    h.layout->addSpacing(kPairGap);
    h.layout->addWidget(new QLabel(QStringLiteral("Дата")));
    h.layout->addWidget(h.date);
    h.layout->addSpacing(kPairGap);
    h.layout->addWidget(new QLabel(QStringLiteral("Вид платежа")));
    h.layout->addWidget(h.kind);
    h.layout->addStretch();
    h.layout->addWidget(new QLabel(QStringLiteral("Статус (101)")));
    h.layout->addWidget(withButton(h.dbe101, h.b101));
    return h;
}

SaveCancel buildSaveCancel() {
    SaveCancel b;
    b.save = new QPushButton(QStringLiteral("Запомнить"));
    b.save->setObjectName(QStringLiteral("btSave"));
    b.cancel = new QPushButton(QStringLiteral("Отменить"));
    b.cancel->setObjectName(QStringLiteral("btCancel"));
    // Without autoDefault, a focused button does not become the target of Enter.
    for (QPushButton* p : {b.save, b.cancel}) p->setAutoDefault(false);
    return b;
}

// ---------------------------------------------------------------- tax fields

std::vector<QLineEdit*> BudgetPanel::fields() const {
    // The fields come in the order of their numbers, 104 to 110.
    return {dbe104, dbe105, dbe106, me107, dbe108, me109, dbe110};
}

BudgetPanel buildBudgetPanel(QWidget* owner) {
    BudgetPanel p;
    p.panel = new QGroupBox(QStringLiteral("Налоговый платеж"));
    p.panel->setObjectName(QStringLiteral("NalogPanel"));
    p.dbe104 = lineEdit("DBE104", true);
    p.dbe104->setFocusPolicy(Qt::StrongFocus);
    // Wide enough for 22 digits in the edit's own font.
    p.dbe104->setMinimumWidth(
        p.dbe104->fontMetrics().horizontalAdvance(QString(22, QLatin1Char('0'))));
    p.dbe105 = lineEdit("DBE105");
    p.dbe105->setMaxLength(11);
    p.dbe106 = lineEdit("DBE106", true);
    p.dbe106->setFocusPolicy(Qt::StrongFocus);
    p.me107 = lineEdit("ME107");
    EditMask(QString::fromLatin1(kTaxPeriodMask)).applyTo(*p.me107);
    p.dbe108 = lineEdit("DBE108");
    p.dbe108->setMaxLength(15);
    p.me109 = lineEdit("ME109");
    EditMask(QString::fromLatin1(kDateMask)).applyTo(*p.me109);
    p.dbe110 = lineEdit("DBE110", true);
    p.dbe110->setFocusPolicy(Qt::StrongFocus);
    p.b104 = pickerButton(owner);
    p.b106 = pickerButton(owner);
    p.b110 = pickerButton(owner);
    p.b104->setObjectName(QStringLiteral("DBE104Btn"));
    p.b106->setObjectName(QStringLiteral("DBE106Btn"));
    p.b110->setObjectName(QStringLiteral("DBE110Btn"));
    auto* tax = new QGridLayout(p.panel);
    const std::pair<const char*, QWidget*> taxCells[] = {
        {"КБК (104)", withButton(p.dbe104, p.b104)},
        {"ОКАТО (105)", p.dbe105},
        {"Осн. (106)", withButton(p.dbe106, p.b106)},
        {"Период (107)", p.me107},
        {"Номер (108)", p.dbe108},
        {"Дата (109)", p.me109},
        {"Тип (110)", withButton(p.dbe110, p.b110)},
    };
    // Labels go on row 0 and fields on row 1, one column per field. Only column 0 (КБК) gets a
    // stretch factor, so it takes any extra width.
    int col = 0;
    for (const auto& [label, w] : taxCells) {
        tax->addWidget(new QLabel(QString::fromUtf8(label)), 0, col);
        tax->addWidget(w, 1, col++);
    }
    tax->setColumnStretch(0, 3);
    return p;
}

// ---------------------------------------------------------------- VAT row

void VatRow::reset(int rateValue) const {
    // Blocking signals keeps the uncheck from reaching the toggled handler and `changed`, so the
    // rate and "%" are hidden by hand below.
    box->blockSignals(true);
    box->setChecked(false);
    box->blockSignals(false);
    rate->setVisible(false);
    percent->setVisible(false);
    // The rate's signals are not blocked, so a new value different from the current one still runs
    // `changed`.
    rate->setValue(rateValue);
}

VatRow buildVatRow(int rate, std::function<void()> changed) {
    VatRow v;
    v.box = new QCheckBox(QStringLiteral("Рассчитать НДС"));
    v.box->setObjectName(QStringLiteral("NDSCheckBox"));
    v.rate = new QSpinBox;
    v.rate->setObjectName(QStringLiteral("SpinEdit1"));
    v.rate->setRange(0, 100);
    v.rate->setValue(rate);
    v.percent = new QLabel(QStringLiteral("%"));
    v.percent->setObjectName(QStringLiteral("Label18"));
    v.line = lineEdit("NDSEdit");
    v.line->setMaxLength(21);
    v.layout = rowLayout();
    v.layout->addWidget(v.box);
    v.layout->addWidget(v.rate);
    v.layout->addWidget(v.percent);
    v.layout->addWidget(v.line, 1);
    QSpinBox* spin = v.rate;
    QLabel* percent = v.percent;
    // The lambda holds copies of the pointers because `v` is returned by value. With v.box as the
    // context, the connection ends when the box is destroyed.
    QObject::connect(v.box, &QCheckBox::toggled, v.box, [spin, percent, changed](bool on) {
        spin->setVisible(on);
        percent->setVisible(on);
        changed();
    });
    QObject::connect(v.rate, &QSpinBox::valueChanged, v.rate, [changed] { changed(); });
    return v;
}

// ---------------------------------------------------------------- a side's bank

void showBank(const SideBank& side, const BankPick& bank) {
    // Codes are trimmed on both sides and the name only on the right. The cursor goes to 0 so a
    // long name shows its start.
    side.bic->setText(toQString(trimmed(bank.bic)));
    side.corrAccount->setText(toQString(trimmed(bank.corrAccount)));
    side.city->setText(toQString(trimmed(bank.city)));
    if (side.region != nullptr) side.region->setText(toQString(trimmed(bank.region)));
    side.name->setText(toQString(trimmedRight(bank.name)));
    side.name->setCursorPosition(0);
}

// ---------------------------------------------------------------- number and amount

bool numberFieldExit(QWidget* dialogParent, Prompt& prompt, QLineEdit* number, const char* mask,
                     long long maxNumber) {
    // The number is read through the mask, so mask fill characters do not reach the judgement.
    const core::TypedNumber typed =
        core::JudgeTypedNumber(toStd(maskValue(mask, number)), maxNumber);
    switch (typed.verdict) {
        case core::NumberVerdict::NotWhole:
        case core::NumberVerdict::Zero:
            prompt.error(core::kNumberCaption, core::NumberVerdictText(typed.verdict));
            return false;
        case core::NumberVerdict::EndsInZeros:
            // Whether or not the next number is taken, the focus stays. A taken number is put in
            // as plain digits and is judged again on the next exit.
            if (const std::optional<long long> next = AskNextNumber(dialogParent, typed.number))
                number->setText(QString::number(*next));
            return false;
        case core::NumberVerdict::Good:
            break;
    }
    // Only a good number clears the red mark; the refusing branches leave the field's colour as it
    // was.
    paintRed(number, false);
    return true;
}

bool amountFieldExit(Prompt& prompt, QLineEdit* amount, TAmountWordsBox* words,
                     QWidget* nextField) {
    static constexpr const char* kCaption = "Ввод суммы документа";
    // Unlike the number, the amount is judged on the raw text without a mask.
    const core::TypedAmount typed = core::JudgeTypedAmount(toStd(amount->text()));
    if (typed.verdict != core::AmountVerdict::Good) {
        prompt.error(kCaption, core::AmountVerdictText(typed.verdict));
        return false;
    }
    const Money m = typed.amount;
    // The field is rewritten in Money's own format, which replaces whatever the user typed.
    amount->setText(toQString(m.format()));
    words->showWords(toQString(core::RubToStr(m)), amount, nextField);
    paintRed(amount, false);
    return true;
}

// ---------------------------------------------------------------- picker keys

PickerKeys::PickerKeys(QWidget* dialog, std::function<bool()> active)
    : QObject(dialog), dialog_(dialog), active_(std::move(active)) {}

void PickerKeys::add(std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
        // Each hint reads as the picker's description followed by the key in the platform's
        // notation, in brackets.
        const QString hint = QString::fromUtf8(k.what) + QStringLiteral(" (") +
                             k.key.toString(QKeySequence::NativeText) + QLatin1Char(')');
        k.button->setToolTip(hint);
        if (k.field != nullptr) k.field->setToolTip(hint);
        // Only the first key of each sequence is kept, as its combined key-and-modifier int, which
        // run compares against.
        keys_.push_back({k.key[0].toCombined(), k.button});
    }
    // Only widgets that exist at this call are watched; children created later do not get the
    // filter.
    for (QWidget* w : dialog_->findChildren<QWidget*>()) w->installEventFilter(this);
}

void PickerKeys::addAction(const QKeySequence& key, std::function<void()> action) {
    actions_.push_back({key[0].toCombined(), std::move(action)});
}

bool PickerKeys::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key before the focused widget sees it.
    if (event->type() == QEvent::KeyPress && run(static_cast<QKeyEvent*>(event))) return true;
    return QObject::eventFilter(watched, event);
}

bool PickerKeys::run(const QKeyEvent* event) {
    // The keypad modifier is dropped, so a key matches whether or not it came from the keypad.
    const int combined = QKeyCombination(event->modifiers() & ~Qt::KeypadModifier,
                                         static_cast<Qt::Key>(event->key()))
                             .toCombined();
    for (const auto& [key, button] : keys_) {
        if (key != combined) continue;
        // A matching key is consumed even when its button is hidden, disabled or the editor is
        // inactive, so the field never receives it.
        if (active_() && button->isVisibleTo(dialog_) && button->isEnabled()) button->click();
        return true;
    }
    // Button keys are checked before actions, and the first match ends the search.
    for (const auto& [key, action] : actions_) {
        if (key != combined) continue;
        if (active_()) action();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the dialog

PaymentEditorDialog::PaymentEditorDialog(core::TDM& dm, Prompt& prompt, TFindForm* findForm,
                                         const char* objectName, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()), dm_(dm), prompt_(prompt), findForm_(findForm) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QStringLiteral("Платежное поручение"));
}

PaymentEditorDialog::~PaymentEditorDialog() {
    // Drops every connection from the application object to this dialog before the controls go, so
    // no handler reads a destroyed control.
    disconnect(qApp, nullptr, this, nullptr);
    // keys_ is owned through this plain pointer and deleted here.
    delete keys_;
}

void PaymentEditorDialog::hideEvent(QHideEvent* event) {
    // The amount-in-words box is hidden along with the editor.
    amountWords_->hide();
    QDialog::hideEvent(event);
}

void PaymentEditorDialog::keyPressEvent(QKeyEvent* event) {
    // Picker keys that reach the dialog itself are handled first, just as the filter handles them
    // on its children.
    if (pickerKeys_->run(event)) return;
    // Only a plain Escape is taken here, and only while the words box is visible; otherwise
    // QDialog handles it and closes the editor.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        amountWords_->isVisible()) {
        amountWords_->hide();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PaymentEditorDialog::pickBudgetCode(QLineEdit* edit, int id, QWidget* focusAfter) {
    // The int id is cast to CodeDirectoryId, and the kind's pointer-to-member selects the dataset
    // within dm_.
    const CodeDirectoryKind& kind = codeDirectory(static_cast<CodeDirectoryId>(id));
    auto pick =
        pickCode(this, kind, dm_.*kind.dataset, prompt_, findForm_, trimmed(toStd(edit->text())));
    // A cancelled pick leaves both the text and the focus where they were.
    if (!pick) return;
    edit->setText(toQString(pick->code));
    focusAfter->setFocus();
}

void PaymentEditorDialog::pickPurpose() {
    const CodeDirectoryKind& kind = codeDirectory(CodeDirectoryId::Purposes);
    // The purposes' picker opens with no starting text.
    if (auto pick = pickCode(this, kind, dm_.*kind.dataset, prompt_, findForm_, {}))
        edNazn_->setPlainText(toQString(pick->text));
}

void PaymentEditorDialog::savePurpose() {
    // plainText first puts the purpose on one line, then it is handed to RememberPurpose.
    RememberPurpose(dm_.DSprNazPlt, plainText(edNazn_), prompt_);
}

}  // namespace lv::rubdocs::editor
