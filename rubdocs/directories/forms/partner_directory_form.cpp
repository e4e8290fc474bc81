/*
 * Builds the partner edit dialog and the partner directory window over the partners dataset.
 * TSprCltRed sizes its edits from the table's field definitions and lets InputKeys handle Enter,
 * arrows, digit-only edits and the checks on leaving a field. On "Записать" it runs the code page
 * guard, then CheckPartnerEntry, then WritePartner, and accepts only after the write succeeds;
 * cancelling cancels the row's pending edit. TSprClt adds its tools to DirectoryForm and runs the
 * edit form modally between beginRowChange and endRowChange. pickPartner shows the same window as
 * a picker and returns the chosen row's requisites.
 */
#include "rubdocs/directories/forms/partner_directory_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/forms/bank_directory_form.h"
#include "rubdocs/directories/forms/directory_print.h"

namespace lv::rubdocs {

using lv::ui::toQString;
using lv::ui::toStd;

namespace {

// The declared length of `field` in the dataset's field definitions, or `fallback` when the
// dataset has no such field (fieldIndex below zero): a table without INNPL gives the INN edit 12.
int fieldWidth(const data::Dataset& ds, const char* field, int fallback) {
    const int i = ds.fieldIndex(field);
    return i < 0 ? fallback : ds.fieldDefs()[static_cast<std::size_t>(i)].length;
}

std::vector<lv::ui::DatasetColumn> partnerColumns() {
    return {
        {"NAMEPL", QStringLiteral("Наименование предприятия"), {}, 300},
        {"NSCHPL", QStringLiteral("Расчетный счет"), {}, 170},
        {"MFOPL", QStringLiteral("БИК банка"), {}, 90},
        {"KPPPL", QStringLiteral("КПП"), {}, 90},
        {"OKATO", QStringLiteral("ОКАТО"), {}, 100},
    };
}

}  // namespace

// ---------------------------------------------------------------- TSprCltRed

TSprCltRed::TSprCltRed(data::Dataset& partners, data::Dataset& bank, Prompt& prompt,
                       TFindForm* findForm, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      partners_(partners),
      bank_(bank),
      prompt_(prompt),
      findForm_(findForm),
      name_(new QLineEdit),
      inn_(new QLineEdit),
      kpp_(new QLineEdit),
      account_(new QLineEdit),
      bic_(new QLineEdit),
      okato_(new QLineEdit),
      bicButton_(new QToolButton),
      save_(new QPushButton(QStringLiteral("Записать"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))),
      keys_(new InputKeys(prompt, this)) {
    setObjectName(QStringLiteral("SprCltRed"));
    setWindowTitle(QStringLiteral("Информация о партнере"));
    name_->setObjectName(QStringLiteral("Edit1"));
    inn_->setObjectName(QStringLiteral("DBEdit3"));
    kpp_->setObjectName(QStringLiteral("DBEdit1"));
    account_->setObjectName(QStringLiteral("DBEdit4"));
    bic_->setObjectName(QStringLiteral("DBEdit5"));
    okato_->setObjectName(QStringLiteral("dbOkato"));
    save_->setObjectName(QStringLiteral("btSave"));
    cancel_->setObjectName(QStringLiteral("btCancel"));
    // What NAMEPL holds, so that nothing typed is lost on the way to the table.
    name_->setMaxLength(fieldWidth(partners_, "NAMEPL", 159));
    name_->setMinimumWidth(420);
    inn_->setMaxLength(fieldWidth(partners_, "INNPL", 12));
    kpp_->setMaxLength(fieldWidth(partners_, "KPPPL", 9));
    // Twenty here matches the leave check below, which lets the focus leave the account only at
    // exactly 20 characters.
    account_->setMaxLength(20);
    bic_->setMaxLength(9);
    okato_->setMaxLength(fieldWidth(partners_, "OKATO", 11));
    bicButton_->setText(QStringLiteral("…"));
    // Clicking the button leaves the focus in the BIC edit, so the click does not run the BIC
    // edit's leave check and is not refused for an unknown BIC.
    bicButton_->setFocusPolicy(Qt::NoFocus);
    // With no auto-default button, Enter in an edit presses no button and is left to InputKeys'
    // chain.
    for (QPushButton* b : {save_, cancel_}) b->setAutoDefault(false);

    auto* bicRow = new QHBoxLayout;
    bicRow->addWidget(bic_);
    bicRow->addWidget(bicButton_);
    bicRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование предприятия"), name_);
    form->addRow(QStringLiteral("ИНН"), inn_);
    form->addRow(QStringLiteral("КПП"), kpp_);
    form->addRow(QStringLiteral("Расчетный счет"), account_);
    form->addRow(QStringLiteral("БИК банка"), bicRow);
    form->addRow(QStringLiteral("ОКАТО"), okato_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // INN, account, BIC and OKATO take only digits among printable characters; the name and the
    // KPP take any character.
    for (QLineEdit* e : {inn_, account_, bic_, okato_}) keys_->setCharFilter(e, InputKeys::digit);
    // The chain ends at "Записать"; "Отмена" is outside it and is the escape widget, so the focus
    // can always reach it even from a field whose check fails.
    keys_->setChain({name_, inn_, kpp_, account_, bic_, okato_, save_});
    keys_->setEscapeWidget(cancel_);
    // Up from "Записать" goes to the BIC edit, and Down from "Отмена" goes back to the name.
    keys_->setArrow(save_, Qt::Key_Up, bic_);
    keys_->setArrow(cancel_, Qt::Key_Down, name_);
    // The account is counted as typed, without trimming, and in characters; an empty account is
    // refused as well.
    keys_->setLeaveCheck(account_, [this] { return charCount(toStd(account_->text())) == 20; });
    // A BIC the bank directory does not hold keeps the focus in the BIC edit.
    keys_->setLeaveCheck(bic_, [this] { return bicKnown(); });
    // This check reads the account, not the OKATO: leaving the OKATO is allowed when the trimmed
    // account is empty or has 20 characters.
    keys_->setLeaveCheck(okato_, [this] {
        const std::size_t n = charCount(trimmed(toStd(account_->text())));
        return n == 0 || n == 20;
    });

    // The directory is a DOS table: a name it cannot hold is refused, not stored as '?'.
    codePage_ = new lv::ui::CodePageGuard(this, CodePage::Cp866, prompt_);
    connect(save_, &QPushButton::clicked, this, &TSprCltRed::btSaveClick);
    connect(cancel_, &QPushButton::clicked, this, &TSprCltRed::reject);
    connect(bicButton_, &QToolButton::clicked, this, [this] {
        // The bank picker starts at the typed BIC only when the partners row is being edited; when
        // a row is being added it starts with an empty code. A cancelled pick leaves the BIC edit
        // as it was.
        const std::string current = partners_.state() == data::DatasetState::Edit
                                        ? trimmed(toStd(bic_->text()))
                                        : std::string();
        if (auto chosen = pickBank(this, bank_, prompt_, findForm_, current))
            bic_->setText(toQString(trimmed(chosen->bic)));
    });
}

// The keys' checks read the edits: they go before the edits do.
TSprCltRed::~TSprCltRed() {
    delete keys_;
}

bool TSprCltRed::bicKnown() {
    try {
        // Any Error, whether from opening the bank table or from the search, counts as an unknown
        // BIC, so leaving the field is refused.
        data::OpenForScope open(bank_);
        return FindCodeFromFirst(bank_, "MFOPL", trimmed(toStd(bic_->text())));
    } catch (const Error&) {
        return false;
    }
}

void TSprCltRed::fill(bool fromRow) {
    // Empty when adding or when the table lacks the field; stored values lose their trailing
    // blanks.
    auto text = [&](const char* f) {
        return fromRow && partners_.hasField(f) ? toQString(trimmedRight(partners_.text(f)))
                                                : QString();
    };
    setWindowTitle(fromRow ? QStringLiteral("Информация о партнере (редактирование)")
                           : QStringLiteral("Информация о партнере (добавление)"));
    name_->setText(text("NAMEPL"));
    inn_->setText(text("INNPL"));
    kpp_->setText(text("KPPPL"));
    account_->setText(text("NSCHPL"));
    bic_->setText(text("MFOPL"));
    okato_->setText(text("OKATO"));
}

// The texts go out as typed; CheckPartnerEntry and WritePartner do the trimming.
PartnerEntry TSprCltRed::entry() const {
    return {toStd(name_->text()),    toStd(inn_->text()), toStd(kpp_->text()),
            toStd(account_->text()), toStd(bic_->text()), toStd(okato_->text())};
}

void TSprCltRed::btSaveClick() {
    if (!codePage_->allFit()) return;
    const PartnerEntry e = entry();
    const PartnerVerdict v = CheckPartnerEntry(e);
    // A failed check beeps, shows its message when it has one, and focuses the control it names:
    // Inn and Account have their edits, Name and None both fall to the name.
    if (!v.passed) {
        prompt_.beep();
        if (!v.message.empty()) prompt_.error("Ошибка", v.message);
        QLineEdit* focus = v.focus == PartnerControl::Inn       ? inn_
                           : v.focus == PartnerControl::Account ? account_
                                                                : name_;
        focus->setFocus();
        return;
    }
    try {
        // The row is put into edit only when it is not already being edited or inserted.
        if (!partners_.isEditing()) partners_.edit();
        WritePartner(partners_, e);
    } catch (const Error& ex) {
        // On a table error the message is shown and the dialog stays open; accept is reached only
        // after the write and post succeed.
        prompt_.error("Ошибка", ex.what());
        return;
    }
    accept();
}

void TSprCltRed::reject() {
    // Escape and "Отмена" both come here, so the pending insert or edit is cancelled before the
    // dialog closes.
    if (partners_.isEditing()) partners_.cancel();
    QDialog::reject();
}

// ---------------------------------------------------------------- TSprClt

TSprClt::TSprClt(data::Dataset& partners, data::Dataset& bank, DirectoryMode mode, Prompt& prompt,
                 TFindForm* findForm, DirectoryPrinting printing, QWidget* parent)
    : DirectoryForm(partners, mode, partnerColumns(),
                    {{QStringLiteral("Расчетный счет"), "NSCHPL"},
                     {QStringLiteral("Наименование"), "NAMEPL"}},
                    prompt, parent),
      bank_(bank),
      findForm_(findForm),
      search_(prompt, findForm, partners,
              {{"NAMEPL", QStringLiteral("Наименование")},
               {"NSCHPL", QStringLiteral("Расчетный счет")}}),
      printing_(std::move(printing)) {
    setObjectName(QStringLiteral("SprClt"));
    setWindowTitle(QStringLiteral("Справочник деловых партнеров"));
    // Insert adds, F4 edits, Delete deletes, F5 prints; the search tools and the close tool come
    // between and after.
    addTool(QStringLiteral("btIns"), QStringLiteral("Добавить"), QStringLiteral("Добавить (Ins)"),
            QKeySequence(Qt::Key_Insert), QStringLiteral("Добавить"), [this] { btInsClick(); });
    addTool(QStringLiteral("btEdit"), QStringLiteral("Изменить"),
            QStringLiteral("Редактировать (F4)"), QKeySequence(Qt::Key_F4),
            QStringLiteral("Редактировать"), [this] { btEditClick(); });
    addTool(QStringLiteral("btDel"), QStringLiteral("Удалить"), QStringLiteral("Удалить (Del)"),
            QKeySequence(Qt::Key_Delete), QStringLiteral("Удалить"), [this] { btDelClick(); });
    addSearchTools(search_, QStringLiteral("Поиск (Ctrl + F3)"));
    addTool(QStringLiteral("btPrint"), QStringLiteral("Печать"), QStringLiteral("Печать (F5)"),
            QKeySequence(Qt::Key_F5), QStringLiteral("Печать"), [this] {
                printDirectory(this, prompt_, DirectoryReport::Partners, dataset(), printing_);
            });
    addCloseTool();
}

void TSprClt::runEditForm(bool adding) {
    // The form is built before beginRowChange; when that refuses, the function returns without
    // showing the form and without endRowChange.
    TSprCltRed form(dataset(), bank_, prompt_, findForm_, this);
    if (!beginRowChange(adding)) return;
    form.fill(!adding);
    // The hook sees the form already filled, just before it is shown.
    if (beforeEditForm) beforeEditForm(form);
    form.exec();
    // Runs whether the form was accepted or cancelled.
    endRowChange();
}

void TSprClt::btInsClick() {
    runEditForm(true);
}

void TSprClt::btEditClick() {
    // Editing and deleting do nothing on an empty directory; adding always opens the form.
    if (dataset().isEmpty()) return;
    runEditForm(false);
}

void TSprClt::btDelClick() {
    if (dataset().isEmpty()) return;
    deleteCurrentRow("Удалить клиента " + trimmedRight(dataset().text("NAMEPL")) +
                     " из справочника ?");
}

void TSprClt::rowDoubleClicked() {
    QPushButton* edit = button(QStringLiteral("btEdit"));
    // A directory always edits on a double click; a picker edits only while its "btEdit" button is
    // enabled, otherwise it accepts the current row as the pick.
    if (mode() == DirectoryMode::Directory || edit->isEnabled()) {
        btEditClick();
    } else {
        accept();
    }
}

std::optional<PartnerPick> pickPartner(QWidget* parent, data::Dataset& partners,
                                       data::Dataset& bank, Prompt& prompt, TFindForm* findForm,
                                       const std::string& account) {
    // The whole pick, building the window included, is inside the try: any Error is shown and
    // nothing is returned.
    try {
        data::OpenForScope open(partners);
        if (partners.isEmpty()) {
            prompt.error("Ошибка", "Не заполнен справочник партнеров.");
            return std::nullopt;
        }
        TSprClt form(partners, bank, DirectoryMode::Picker, prompt, findForm, {}, parent);
        form.button(QStringLiteral("btDel"))->setEnabled(false);
        form.button(QStringLiteral("btPrint"))->setEnabled(false);
        // Stands on the partner with the given account when one is found from the first row, else
        // on the first row.
        if (account.empty() || !FindCodeFromFirst(partners, "NSCHPL", account)) partners.first();
        // The directory may be empty by now, since the picker allows changes; then nothing is
        // returned.
        if (form.exec() != QDialog::Accepted || partners.isEmpty()) return std::nullopt;
        // Trailing blanks are trimmed from each value, and a field the table lacks gives an empty
        // string.
        auto t = [&](const char* f) {
            return partners.hasField(f) ? trimmedRight(partners.text(f)) : std::string();
        };
        return PartnerPick{t("NAMEPL"), t("INNPL"), t("KPPPL"),
                           t("NSCHPL"), t("MFOPL"), t("OKATO")};
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
        return std::nullopt;
    }
}

}  // namespace lv::rubdocs
