#include "core/forms/query_doc_form.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/forms/date_edit.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/small_dialog.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TfrmQueryDoc::TfrmQueryDoc(Prompt& prompt, const ArchiveRequestInput& values, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      prompt_(prompt),
      begin_(makeDateEdit(QStringLiteral("BeginDateEdit"), values.fromDate)),
      end_(makeDateEdit(QStringLiteral("EndDateEdit"), values.toDate)),
      toBank_(new QCheckBox(QStringLiteral("Документы в банк"))),
      fromBank_(new QCheckBox(QStringLiteral("Документы из банка"))),
      partners_(new QCheckBox(QStringLiteral("Справочник клиентов"))),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("frmQueryDoc"));
    setWindowTitle(QStringLiteral("Запрос архива документов"));

    toBank_->setObjectName(QStringLiteral("cbDocInBank"));
    fromBank_->setObjectName(QStringLiteral("cbDocFromBank"));
    partners_->setObjectName(QStringLiteral("cbSprClient"));
    toBank_->setChecked(values.docsToBank);
    fromBank_->setChecked(values.docsFromBank);
    partners_->setChecked(values.partners);

    lv::ui::setOkCancel(ok_, "OKBtn", cancel_, "CancelBtn");

    auto* label = new QLabel(QStringLiteral("Укажите период запроса информации"));
    label->setObjectName(QStringLiteral("Label1"));
    auto* from = new QLabel(QStringLiteral("с"));
    from->setBuddy(begin_);
    auto* to = new QLabel(QStringLiteral("по"));
    to->setBuddy(end_);
    auto* dates = lv::ui::periodRow(from, begin_, to, end_);
    dates->addStretch();

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(6);
    for (QCheckBox* c : {toBank_, fromBank_, partners_}) boxes->addWidget(c);

    auto* layout = lv::ui::fixedDialogLayout(this, 12);
    layout->addWidget(label);
    layout->addLayout(dates);
    layout->addLayout(boxes);
    layout->addLayout(lv::ui::buttonRow({ok_, cancel_}));

    connect(ok_, &QPushButton::clicked, this, &TfrmQueryDoc::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmQueryDoc::~TfrmQueryDoc() = default;

ArchiveRequestInput TfrmQueryDoc::values() const {
    ArchiveRequestInput in;
    in.fromDate = lv::ui::toDate(begin_->date());
    in.toDate = lv::ui::toDate(end_->date());
    in.docsToBank = toBank_->isChecked();
    in.docsFromBank = fromBank_->isChecked();
    in.partners = partners_->isChecked();
    return in;
}

void TfrmQueryDoc::okClicked() {
    const ArchiveRequestInput in = values();
    if (const auto refused = ArchiveRequestPeriodError(in.fromDate, in.toDate)) {
        prompt_.warning(kArchiveRequestCaption, *refused);
        begin_->setFocus(Qt::OtherFocusReason);
        begin_->selectAll();
        return;
    }
    accept();
}

void TfrmQueryDoc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
}

}  // namespace lv::core
