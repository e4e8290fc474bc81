#include "core/forms/select_period_form.h"

#include <QDateEdit>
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

TfrmSelectPeriod::TfrmSelectPeriod(Date workDate, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      begin_(makeDateEdit(QStringLiteral("BeginDateEdit"), workDate)),
      end_(makeDateEdit(QStringLiteral("EndDateEdit"), workDate)),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("frmSelectPeriod"));
    setWindowTitle(QStringLiteral("Выберите период"));

    lv::ui::setOkCancel(ok_, "OKBtn", cancel_, "CancelBtn");

    auto* dates = lv::ui::periodRow(new QLabel(QStringLiteral("с")), begin_,
                                    new QLabel(QStringLiteral("по")), end_);

    auto* layout = lv::ui::fixedDialogLayout(this, 16);
    layout->addLayout(dates);
    layout->addLayout(lv::ui::buttonRow({ok_, cancel_}));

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
