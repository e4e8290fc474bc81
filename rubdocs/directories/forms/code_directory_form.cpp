/*
 * Lists, edits and picks the rows of the small code directories described by a CodeDirectoryKind,
 * which names the fields (a null codeField means text only), whether the code takes the
 * budget-code mask, and the captions and keys. TCodeDirectoryForm opens a TCodeEditForm on its own
 * dataset between beginRowChange and endRowChange. The edit form fills from the current row or
 * blank, checks the entry with CheckCodeEntry, then writes and posts the row, or cancels it.
 * pickCode runs the directory as a picker and returns the row's code and text trimmed.
 */
#include "rubdocs/directories/forms/code_directory_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/ui/code_page_guard.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/directory_lookup.h"

namespace lv::rubdocs {

using lv::ui::toQString;
using lv::ui::toStd;

namespace {

std::vector<lv::ui::DatasetColumn> columnsOf(const CodeDirectoryKind& kind) {
    // A text-only kind gets a single wide column and no code column.
    if (kind.codeField == nullptr)
        return {{kind.textField, QStringLiteral("Назначение платежа"), {}, 640}};
    // The two columns fill the window's default width, so that long names are shown whole.
    const int code = kind.budgetCodeMask ? 170 : 60;
    return {{kind.codeField, QStringLiteral("Код"), {}, code},
            {kind.textField, QStringLiteral("Наименование"), {}, 700 - code}};
}

std::vector<DirectoryForm::Order> ordersOf(const CodeDirectoryKind& kind) {
    // A text-only kind offers no sort orders.
    if (kind.codeField == nullptr) return {};
    return {{QStringLiteral("Код"), "KOD"}, {QStringLiteral("Наименование"), "TEXT"}};
}

}  // namespace

// ---------------------------------------------------------------- TCodeEditForm

TCodeEditForm::TCodeEditForm(const CodeDirectoryKind& kind, data::Dataset& ds, Prompt& prompt,
                             QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags(lv::ui::DialogFrame::TitleOnly)),
      kind_(kind),
      ds_(ds),
      prompt_(prompt),
      text_(new QLineEdit),
      save_(new QPushButton(QStringLiteral("Записать"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QString::fromLatin1(kind.formName) + QStringLiteral("Red"));
    setWindowTitle(QString::fromUtf8(kind.editCaption));
    auto* form = new QFormLayout;
    // The text limit comes from the field definition, or 252 when the dataset has no such field.
    const int textWidth = [&] {
        const int i = ds.fieldIndex(kind.textField);
        return i < 0 ? 252 : ds.fieldDefs()[static_cast<std::size_t>(i)].length;
    }();
    text_->setMaxLength(textWidth);
    text_->setMinimumWidth(kind.codeField == nullptr ? 560 : 420);
    if (kind.codeField != nullptr) {
        code_ = new QLineEdit;
        code_->setObjectName(kind.budgetCodeMask ? QStringLiteral("meKBK")
                                                 : QStringLiteral("DBEdit1"));
        if (kind.budgetCodeMask) {
            lv::ui::EditMask(QString::fromLatin1(kBudgetCodeMask)).applyTo(*code_);
        } else {
            const int i = ds.fieldIndex(kind.codeField);
            // A code field missing from the dataset limits the code to 2 characters.
            code_->setMaxLength(i < 0 ? 2 : ds.fieldDefs()[static_cast<std::size_t>(i)].length);
        }
        form->addRow(QStringLiteral("Код"), code_);
        text_->setObjectName(QStringLiteral("DBEdit2"));
        form->addRow(QStringLiteral("Наименование"), text_);
        if (kind.budgetCodeMask) {
            // Leaving the code only warns about an incomplete code; whether it is refused is
            // decided by CheckCodeEntry on save.
            connect(code_, &QLineEdit::editingFinished, this, [this] {
                if (BudgetCodeLengthWarns(toStd(typedCode()))) {
                    prompt_.beep();
                    prompt_.warning("Внимание", "КБК должен быть 20-ти разрядным !");
                }
            });
        }
    } else {
        text_->setObjectName(QStringLiteral("DBEdit1"));
        form->addRow(QStringLiteral("Текст"), text_);
    }
    save_->setObjectName(QStringLiteral("btSave"));
    cancel_->setObjectName(QStringLiteral("btCancel"));
    save_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The directory is a DOS table: a text it cannot hold is refused, not stored as '?'.
    codePage_ = new lv::ui::CodePageGuard(this, CodePage::Cp866, prompt_);
    connect(save_, &QPushButton::clicked, this, &TCodeEditForm::btSaveClick);
    connect(cancel_, &QPushButton::clicked, this, &TCodeEditForm::reject);
}

void TCodeEditForm::fill(bool fromRow) {
    setWindowTitle(QString::fromUtf8(fromRow ? kind_.editingCaption : kind_.addCaption));
    // Fields are read with their trailing blanks dropped, and a new row starts empty.
    text_->setText(fromRow ? toQString(trimmedRight(ds_.text(kind_.textField))) : QString());
    if (code_ == nullptr) return;
    const std::string code = fromRow ? trimmedRight(ds_.text(kind_.codeField)) : std::string();
    if (kind_.budgetCodeMask) {
        // FormatBudgetCode lays the stored digits out in the mask's groups, and the cursor goes
        // back to the start.
        lv::ui::EditMask(QString::fromLatin1(kBudgetCodeMask))
            .show(*code_, toQString(FormatBudgetCode(code)));
        code_->setCursorPosition(0);
    } else {
        code_->setText(toQString(code));
    }
}

QString TCodeEditForm::typedCode() const {
    if (code_ == nullptr) return {};
    if (!kind_.budgetCodeMask) return code_->text();
    return lv::ui::EditMask(QString::fromLatin1(kBudgetCodeMask)).valueOf(*code_);
}

void TCodeEditForm::btSaveClick() {
    if (!codePage_->allFit()) return;
    const std::string code = toStd(typedCode());
    const std::string text = toStd(text_->text());
    // A refused entry beeps and focuses the field at fault. The dialog stays open and nothing is
    // written.
    switch (CheckCodeEntry(kind_, code, text)) {
        case CodeEntryFocus::Code:
            prompt_.beep();
            code_->setFocus();
            return;
        case CodeEntryFocus::Text:
            prompt_.beep();
            text_->setFocus();
            return;
        case CodeEntryFocus::None:
            break;
    }
    try {
        // beginRowChange may already have put the dataset into insert or edit, so edit is called
        // only when it has not.
        if (!ds_.isEditing()) ds_.edit();
        // The code goes through CodeToStore, which for budget codes takes out the blanks of the
        // mask.
        if (kind_.codeField != nullptr) ds_.setText(kind_.codeField, CodeToStore(kind_, code));
        ds_.setText(kind_.textField, trimmedRight(text));
        ds_.post();
    } catch (const Error& e) {
        // When writing or posting fails, the row stays in edit and the dialog stays open, so the
        // user can correct it or cancel.
        prompt_.error("Ошибка", e.what());
        return;
    }
    accept();
}

void TCodeEditForm::reject() {
    // A cancel first drops the unposted insert or edit that the directory began.
    if (ds_.isEditing()) ds_.cancel();
    QDialog::reject();
}

// ---------------------------------------------------------------- TCodeDirectoryForm

TCodeDirectoryForm::TCodeDirectoryForm(const CodeDirectoryKind& kind, data::Dataset& ds,
                                       DirectoryMode mode, Prompt& prompt, TFindForm* findForm,
                                       QWidget* parent)
    : DirectoryForm(ds, mode, columnsOf(kind), ordersOf(kind), prompt, parent),
      kind_(kind),
      search_(prompt, findForm, ds, {{kind.textField, QStringLiteral("Назначение платежа")}}) {
    setObjectName(QString::fromLatin1(kind.formName));
    setWindowTitle(QString::fromUtf8(kind.caption));
    const QString edit = QString::fromLatin1(kind.editKey);
    addTool(QStringLiteral("btIns"), QStringLiteral("Добавить"), QStringLiteral("Добавить (Ins)"),
            QKeySequence(Qt::Key_Insert), QStringLiteral("Добавить"), [this] { btInsClick(); });
    addTool(QStringLiteral("btEdit"), QStringLiteral("Изменить"),
            QStringLiteral("Редактировать (") + edit + QLatin1Char(')'), QKeySequence(edit),
            QStringLiteral("Редактировать"), [this] { btEditClick(); });
    // F4 edits only while the edit button is shown.
    if (kind.searchable) {
        // The pop-up's editing also answers F4.
        auto* f4 = new QAction(this);
        f4->setShortcut(QKeySequence(Qt::Key_F4));
        addAction(f4);
        connect(f4, &QAction::triggered, this, [this] {
            if (!button(QStringLiteral("btEdit"))->isHidden()) btEditClick();
        });
    }
    addTool(QStringLiteral("btDel"), QStringLiteral("Удалить"), QStringLiteral("Удалить (Del)"),
            QKeySequence(Qt::Key_Delete), QStringLiteral("Удалить"), [this] { btDelClick(); });
    addSearchTools(search_, QStringLiteral("Поиск (Ctrl + F3)"));
    // The find buttons are shown only for searchable kinds.
    button(QStringLiteral("btFind"))->setVisible(kind.searchable);
    button(QStringLiteral("btFindAgain"))->setVisible(kind.searchable);
    addCloseTool();
    // The budget-code directory opens on its first row.
    if (kind.budgetCodeMask) dataset().first();
    refreshButtons();
}

void TCodeDirectoryForm::refreshButtons() {
    // Kinds without buttonsNeedRows leave the buttons enabled whether or not there are rows.
    if (!kind_.buttonsNeedRows) return;
    const bool rows = !dataset().isEmpty();
    button(QStringLiteral("btEdit"))->setEnabled(rows);
    // Deleting is allowed only in Directory mode, even when rows exist.
    button(QStringLiteral("btDel"))->setEnabled(rows && mode() == DirectoryMode::Directory);
}

void TCodeDirectoryForm::runEditForm(bool adding) {
    // The form is built before beginRowChange; if the change is refused, the form is dropped
    // without being shown.
    TCodeEditForm form(kind_, dataset(), prompt_, this);
    if (!beginRowChange(adding)) return;
    form.fill(!adding);
    // beforeEditForm lets the owner adjust the filled form before it is shown.
    if (beforeEditForm) beforeEditForm(form);
    form.exec();
    // endRowChange runs whether the edit form was saved or cancelled.
    endRowChange();
    refreshButtons();
}

void TCodeDirectoryForm::btInsClick() {
    runEditForm(true);
}

void TCodeDirectoryForm::btEditClick() {
    if (dataset().isEmpty()) {
        // The payment-basis directory starts a new row there.
        if (kind_.editStartsNewOnEmpty) runEditForm(true);
        return;
    }
    runEditForm(false);
}

void TCodeDirectoryForm::btDelClick() {
    deleteCurrentRow("Удалить запись из справочника ?");
    refreshButtons();
}

void TCodeDirectoryForm::rowDoubleClicked() {
    // While the tools are visible, a double click edits; a text-only picker hides them, and there
    // a double click chooses the row.
    if (toolPanel()->isVisibleTo(this)) {
        btEditClick();
    } else if (!dataset().isEmpty()) {
        accept();
    }
}

std::optional<CodePick> pickCode(QWidget* parent, const CodeDirectoryKind& kind, data::Dataset& ds,
                                 Prompt& prompt, TFindForm* findForm, const std::string& code) {
    try {
        TCodeDirectoryForm form(kind, ds, DirectoryMode::Picker, prompt, findForm, parent);
        // A text-only picker hides every tool; a picker with codes keeps add and edit but disables
        // delete.
        if (kind.codeField == nullptr) {
            form.toolPanel()->hide();
        } else {
            form.button(QStringLiteral("btDel"))->setEnabled(false);
        }
        // The code is trimmed on both sides before the search. Text-only kinds, a blank code or no
        // match start on the first row.
        if (kind.codeField == nullptr || trimmed(code).empty() ||
            !FindCodeFromFirst(ds, kind.codeField, trimmed(code)))
            ds.first();
        if (form.exec() != QDialog::Accepted || ds.isEmpty()) return std::nullopt;
        // Text-only kinds return an empty code.
        return CodePick{kind.codeField != nullptr ? trimmedRight(ds.text(kind.codeField)) : "",
                        trimmedRight(ds.text(kind.textField))};
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
        return std::nullopt;
    }
}

}  // namespace lv::rubdocs
