/*
 * Builds the search dialog and runs its search. The constructor lays out the text, the field
 * combo, two option boxes and the buttons, and wires "Найти" to FindBtnClick and "Отмена" to
 * reject. setFields keeps FieldNames and the combo items in step, and the getters turn the widgets
 * into the arguments that FindBtnClick passes to core::FindTextBackward on SearchDataSet. A hit
 * accepts the dialog; a miss shows a message and keeps it open; an Error from the search appears
 * in an error box.
 */
#include "rubdocs/directories/forms/find_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/documents/dataset_search.h"
#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::rubdocs {

TFindForm::TFindForm(Prompt& prompt, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      prompt_(prompt),
      textEdit_(new QLineEdit),
      poleCmbBox_(new QComboBox),
      registerCheckBox_(new QCheckBox(QStringLiteral("Учитывать регистр"))),
      insideCheckBox_(new QCheckBox(QStringLiteral("Внутри строки"))),
      findBtn_(new QPushButton(QStringLiteral("Найти"))),
      cancelBtn_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Поиск"));

    textEdit_->setObjectName(QStringLiteral("TextEdit"));
    // The fixed-size layout set below takes the dialog's width from this minimum.
    textEdit_->setMinimumWidth(260);
    poleCmbBox_->setObjectName(QStringLiteral("PoleCmbBox"));
    poleCmbBox_->setEditable(false);
    registerCheckBox_->setObjectName(QStringLiteral("RegisterCheckBox"));
    registerCheckBox_->setChecked(false);
    insideCheckBox_->setObjectName(QStringLiteral("InsideCheckBox"));
    // Starting options: letter case is ignored, and the text may stand anywhere in the field.
    insideCheckBox_->setChecked(true);
    findBtn_->setObjectName(QStringLiteral("FindBtn"));
    // As the default button, it is pressed by Enter in the text field; the modal test relies on
    // this.
    findBtn_->setDefault(true);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Найти текст"), textEdit_);
    fields->addRow(QStringLiteral("В поле"), poleCmbBox_);
    auto* options = new QHBoxLayout;
    options->addWidget(registerCheckBox_);
    options->addWidget(insideCheckBox_);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(findBtn_);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(options);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog follows the layout's size hint and cannot be resized by the
    // user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(findBtn_, &QPushButton::clicked, this, &TFindForm::FindBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

TFindForm::~TFindForm() = default;

void TFindForm::setFields(const std::vector<std::pair<std::string, QString>>& fields) {
    // Both lists are cleared and filled together, so combo index i always names FieldNames[i].
    FieldNames.clear();
    poleCmbBox_->clear();
    for (const auto& [name, caption] : fields) {
        FieldNames.push_back(name);
        poleCmbBox_->addItem(caption);
    }
    // Choosing the first item makes fieldName() non-empty straight after a refill.
    if (poleCmbBox_->count() > 0) poleCmbBox_->setCurrentIndex(0);
}

std::string TFindForm::searchText() const {
    return ui::toStd(textEdit_->text());
}

std::string TFindForm::fieldName() const {
    const int i = poleCmbBox_->currentIndex();
    // An index of -1 (empty combo) or one beyond FieldNames (items added to the combo directly)
    // gives an empty name, which FindBtnClick treats as nothing to search.
    return i >= 0 && i < static_cast<int>(FieldNames.size())
               ? FieldNames[static_cast<std::size_t>(i)]
               : std::string();
}

bool TFindForm::ignoreCase() const {
    // The box asks for case to count, so its tick is negated here.
    return !registerCheckBox_->isChecked();
}

bool TFindForm::atStart() const {
    // Ticked means a match anywhere; unticked means the text must begin the field, so "Лютик"
    // misses "ЗАО Лютик" but "Ромашка-" hits "Ромашка-Плюс".
    return !insideCheckBox_->isChecked();
}

void TFindForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // This covers a combo that was refilled without setFields and has nothing chosen.
    if (poleCmbBox_->currentIndex() < 0 && poleCmbBox_->count() > 0) {
        poleCmbBox_->setCurrentIndex(0);
    }
    textEdit_->setFocus();
    textEdit_->selectAll();
    // The dialog is centred again each time it is shown.
    ui::centreOnScreen(this);
}

void TFindForm::FindBtnClick() {
    // The button is disabled for the time of the search and re-enabled on every way out, the error
    // path included.
    findBtn_->setEnabled(false);
    const std::string text = searchText();
    bool found = false;
    try {
        const std::string field = fieldName();
        // A missing dataset or an empty field name counts as not found and leads to the message
        // below, not to an error.
        found = SearchDataSet != nullptr && !field.empty() &&
                core::FindTextBackward(*SearchDataSet, text, field, false, ignoreCase(), atStart());
    } catch (const Error& e) {
        findBtn_->setEnabled(true);
        prompt_.error("Ошибка", e.what());
        return;
    }
    findBtn_->setEnabled(true);
    if (found) {
        // The dataset stays on the found row, and Accepted ends exec().
        accept();
        return;
    }
    // For example, "Лютик" gives "Строка \"Лютик\" не найдена." under kFindCaption with an OK
    // button only.
    prompt_.message(
        {PromptIcon::None, kFindCaption, "Строка \"" + text + "\" не найдена.", PromptButton::Ok});
}

}  // namespace lv::rubdocs
