#include "core/forms/select_period_form.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/forms/date_edit.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TfrmSelectPeriod::TfrmSelectPeriod(Date workDate, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      begin_(makeDateEdit(QStringLiteral("BeginDateEdit"), workDate)),
      end_(makeDateEdit(QStringLiteral("EndDateEdit"), workDate)),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("frmSelectPeriod"));
    setWindowTitle(QStringLiteral("Выберите период"));

    ok_->setObjectName(QStringLiteral("OKBtn"));
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {ok_, cancel_}) b->setMinimumWidth(88);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(8);
    dates->addWidget(new QLabel(QStringLiteral("с")));
    dates->addWidget(begin_);
    dates->addSpacing(8);
    dates->addWidget(new QLabel(QStringLiteral("по")));
    dates->addWidget(end_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(16);
    layout->addLayout(dates);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSelectPeriod::~TfrmSelectPeriod() = default;

Date TfrmSelectPeriod::beginDate() const {
    return lv::ui::toDate(begin_->date());
}
Date TfrmSelectPeriod::endDate() const {
    return lv::ui::toDate(end_->date());
}

void TfrmSelectPeriod::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    lv::ui::centreOnScreen(this);
}

}  // namespace lv::core
