#pragma once
// What the two payment order editors share: the to-bank editor TFrmPlt (DOK) and the
// own-documents book's TFrmSPlt (SELFDOK) build the same controls the same way and answer the
// number, the amount, a bank chosen for a side, the picker keys and the VAT line by one code:
//   - the small builders of edits, picker buttons and rows, and the masked values they read;
//   - the tax fields' panel NalogPanel (DBE104 to DBE110 with their picker buttons);
//   - the VAT row (NDSCheckBox, SpinEdit1, Label18, NDSEdit);
//   - a side's bank controls (BIC, correspondent account, city, region, bank name) filled from a
//     bank of the directory;
//   - leaving the number field (messages, the number dialog) and the amount field (messages, the
//     amount in words);
//   - the picker keys (F2..F9), taken before the focused field sees them;
//   - the dialog both are (PaymentEditorDialog): its data, its result, the Save and Cancel
//     buttons, the amount in words that the first Escape closes, the purposes' and the budget
//     directories' pickers.
// The Enter chain, the yellow focus and the character filters are InputKeys (input_keys.h).

#include <QDialog>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/prompt.h"
#include "rubdocs/directories/forms/bank_directory_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace lv::ui {
class CodePageGuard;
}  // namespace lv::ui

namespace lv::core {
class TDM;
}

namespace lv::rubdocs {

class InputKeys;
class TAmountWordsBox;
class TFindForm;

namespace editor {

inline constexpr const char* kDateMask = "!00.00.0000;1; ";

// A line edit named `name`; a read-only one takes the focus only from a click.
QLineEdit* lineEdit(const char* name, bool readOnly = false);
// Keeps a text field of several lines to `maxChars` characters, what its columns hold (a name
// 35 + 125, a purpose 63 × 3): characters typed or pasted past them are dropped with a beep, as a
// line edit's maximum length drops them, never cut off without a word at the save.
void limitPlainText(QPlainTextEdit* edit, int maxChars);
inline constexpr int kNameChars = 160;
inline constexpr int kPurposeChars = 189;
// A picker's "…" button, never taking the focus (Enter walks the fields, not the buttons).
QToolButton* pickerButton(QWidget* parent);
// An edit followed by its picker button, as one cell of a grid.
QWidget* withButton(QLineEdit* edit, QToolButton* button);
// A row of labels and fields inside a grid. Its spacing is set: a row nested in a grid whose
// two spacings differ would take none, and the labels would touch their fields.
QHBoxLayout* rowLayout();
// The gap between one label-and-field pair and the next on a row.
inline constexpr int kPairGap = 14;

QString maskValue(const char* mask, const QLineEdit* e);
void showMasked(const char* mask, QLineEdit* e, const std::string& value);
// A memo's text on one line (line breaks become blanks).
std::string plainText(const QPlainTextEdit* e);
// A field of a failed check is drawn red until it is right again.
void paintRed(QWidget* w, bool red);

// ---- the head row and the buttons

struct HeadRow {
    QLineEdit* number = nullptr;  // edNumber, through `numberMask`
    QLineEdit* date = nullptr;    // meData
    QComboBox* kind = nullptr;    // cbVidPl
    QLineEdit* dbe101 = nullptr;  // DBE101, filled from the statuses' directory only
    QToolButton* b101 = nullptr;
    QHBoxLayout* layout = nullptr;
};
// "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №" with the number, the date, the kind of payment and the status (101).
HeadRow buildHeadRow(QWidget* owner, const char* numberMask, int numberWidth);

struct SaveCancel {
    QPushButton* save = nullptr;    // btSave "Запомнить"
    QPushButton* cancel = nullptr;  // btCancel "Отменить"
};
// Neither is a default button: Enter walks the fields.
SaveCancel buildSaveCancel();

// ---- the tax fields' panel

struct BudgetPanel {
    QGroupBox* panel = nullptr;  // NalogPanel
    QLineEdit* dbe104 = nullptr;
    QLineEdit* dbe105 = nullptr;
    QLineEdit* dbe106 = nullptr;
    QLineEdit* me107 = nullptr;
    QLineEdit* dbe108 = nullptr;
    QLineEdit* me109 = nullptr;
    QLineEdit* dbe110 = nullptr;
    QToolButton* b104 = nullptr;  // DBE104Btn, DBE106Btn, DBE110Btn
    QToolButton* b106 = nullptr;
    QToolButton* b110 = nullptr;

    // 104 to 110.
    std::vector<QLineEdit*> fields() const;
};
// The panel with its fields (107 with the tax period mask, 109 with the date mask).
BudgetPanel buildBudgetPanel(QWidget* owner);

// ---- the VAT row

struct VatRow {
    QCheckBox* box = nullptr;   // NDSCheckBox "Рассчитать НДС"
    QSpinBox* rate = nullptr;   // SpinEdit1, 0 to 100
    QLabel* percent = nullptr;  // Label18 "%"
    QLineEdit* line = nullptr;  // NDSEdit, at most 21 characters
    QHBoxLayout* layout = nullptr;

    // The box shown unchecked, the rate and "%" hidden, the rate set.
    void reset(int rateValue) const;
};
// The row; `changed` runs when the box or the rate changes (the rate and "%" follow the box).
VatRow buildVatRow(int rate, std::function<void()> changed);

// ---- a side's bank

struct SideBank {
    QLineEdit* bic = nullptr;
    QLineEdit* corrAccount = nullptr;
    QLineEdit* city = nullptr;
    QLineEdit* region = nullptr;  // may be null
    QLineEdit* name = nullptr;
};
void showBank(const SideBank& side, const BankPick& bank);

// ---- leaving the number and the amount

// Leaving the number field of any document editor. The text is read through `mask` and judged by
// core::JudgeTypedNumber against `maxNumber`: not a whole number and zero are refused with their
// messages (caption "Не могу принять номер документа"); a number of more than three digits
// ending in "000" opens the number dialog, whose "Исправить на" puts the next number in the
// field; both keep the focus (false). Otherwise true.
bool numberFieldExit(QWidget* dialogParent, Prompt& prompt, QLineEdit* number, const char* mask,
                     long long maxNumber);

// Leaving the amount field: empty or zero "Сумма не может быть нулевой !", negative "Сумма не
// может быть отрицательной !" (caption "Ввод суммы документа") keep the focus (false); a positive
// amount is shown with two decimals and its words shown clear of `nextField` (true).
bool amountFieldExit(Prompt& prompt, QLineEdit* amount, TAmountWordsBox* words, QWidget* nextField);

// ---- picker keys

// The picker buttons never take the focus, so each picker answers a key of its own from anywhere
// in the editor: the keys are taken before the focused field sees them. F-keys, because a line
// edit keeps Ctrl+letters for its own editing and F4 opens a focused drop-down list. A key does
// nothing while its button cannot be pressed (a document only viewed, the tax fields hidden).
class PickerKeys : public QObject {
  public:
    struct Key {
        QKeySequence key;
        QToolButton* button;
        QWidget* field;  // whose tooltip names the key; null: the button's only
        const char* what;
    };
    // `active`: whether the editor takes input now (its main panel is enabled).
    PickerKeys(QWidget* dialog, std::function<bool()> active);
    // Names each key in its tooltips and watches every child of the dialog built so far.
    void add(std::initializer_list<Key> keys);
    // A key that runs `action` while the editor takes input (a picker that depends on where the
    // focus is).
    void addAction(const QKeySequence& key, std::function<void()> action);
    // True when the key is a picker's (its button pressed when it can be).
    bool run(const QKeyEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* dialog_;
    std::function<bool()> active_;
    std::vector<std::pair<int, QToolButton*>> keys_;
    std::vector<std::pair<int, std::function<void()>>> actions_;
};

// ---- the dialog

class PaymentEditorDialog : public QDialog {
  public:
    enum class Result { Saved, Cancelled, SaveFailed };

    Result result() const { return result_; }
    QPushButton* btSave() const { return save_; }
    QPushButton* btCancel() const { return cancel_; }
    TAmountWordsBox* amountWords() const { return amountWords_; }

  protected:
    // `objectName`: the editor's own (FrmPlt, FrmSPlt); the caption is the same for both.
    PaymentEditorDialog(core::TDM& dm, Prompt& prompt, TFindForm* findForm, const char* objectName,
                        QWidget* parent);
    // The handlers of focus changes read the controls: they go before the controls do.
    ~PaymentEditorDialog() override;

    void hideEvent(QHideEvent* event) override;
    // The first Escape closes the amount in words when it is shown, the next one the editor.
    void keyPressEvent(QKeyEvent* event) override;

    // The budget directory `id` (a CodeDirectoryId) on the row of the edit's code: a pick goes
    // into the edit and the focus to `focusAfter`.
    void pickBudgetCode(QLineEdit* edit, int id, QWidget* focusAfter);
    // The purposes' directory: a pick replaces the purpose's text.
    void pickPurpose();
    // The purpose's text (on one line) is kept in the purposes' directory; a blank one is not.
    void savePurpose();

    core::TDM& dm_;
    Prompt& prompt_;
    TFindForm* findForm_;
    Result result_ = Result::Cancelled;
    bool escapePressed_ = false;
    InputKeys* keys_ = nullptr;
    PickerKeys* pickerKeys_ = nullptr;
    QPlainTextEdit* edNazn_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TAmountWordsBox* amountWords_ = nullptr;
    // Every text the editor's fields take is stored in the table's code page (DOS).
    ui::CodePageGuard* codePage_ = nullptr;
};

}  // namespace editor
}  // namespace lv::rubdocs
