/*
 * A modal chooser of document kinds: a combo box and two buttons wired to accept and reject,
 * centred on the screen each time it is shown. setTypes fills the list and clears the choice, so
 * chosenIndex reads -1 until an item is picked. chooseDocumentType builds one chooser on the stack
 * and runs exec; a reject becomes nullopt and an accept becomes the current index, which may be
 * -1.
 */
#include "currency/freedocs/forms/select_cur_doc_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/small_dialog.h"
#include "platform/ui/window_position.h"

namespace lv::currency {

TfrmSelectCurDoc::TfrmSelectCurDoc(QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags(lv::ui::DialogFrame::TitleOnly)),
      types_(new QComboBox),
      select_(new QPushButton(QStringLiteral("Выбрать"))),
      cancel_(new QPushButton(QStringLiteral("Отменить"))) {
    setObjectName(QStringLiteral("frmSelectCurDoc"));
    setWindowTitle(QStringLiteral("Выберите тип документа"));
    types_->setObjectName(QStringLiteral("cmbCurDocTypes"));
    types_->setMinimumWidth(360);
    types_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lv::ui::setOkCancel(select_, "btnSelect", cancel_, "btnCancel");

    auto* layout = lv::ui::fixedDialogLayout(this, 12);
    layout->addWidget(types_);
    layout->addLayout(lv::ui::buttonRow({select_, cancel_}));

    connect(select_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSelectCurDoc::~TfrmSelectCurDoc() = default;

void TfrmSelectCurDoc::setTypes(const std::vector<std::string>& texts) {
    types_->clear();
    for (const std::string& t : texts) types_->addItem(lv::ui::toQString(t));
    // Set after the items are added, because adding the first item to an empty combo box makes it
    // current; without this, confirming at once would answer 0 instead of -1.
    types_->setCurrentIndex(-1);
}

int TfrmSelectCurDoc::chosenIndex() const {
    return types_->currentIndex();
}

void TfrmSelectCurDoc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
}

std::optional<int> chooseDocumentType(QWidget* parent, const std::vector<std::string>& texts) {
    TfrmSelectCurDoc chooser(parent);
    chooser.setTypes(texts);
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.chosenIndex();
}

}  // namespace lv::currency
