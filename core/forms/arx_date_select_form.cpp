/*
 * Lays out the archive-period dialog and turns its controls into an ArchivePeriodChoice. The
 * constructor seeds the controls from InitialArchivePeriodChoice of the working date and wires
 * each change to refresh the caption. FormShow shows the month list only in month mode and the
 * dates only in period mode. On OK, BitBtn1Click builds the filter from the current choice, the
 * caller's DateField and AppendMode, and the working date, then stores it in result_ and accepts.
 * ask returns that filter, or nullopt on cancel.
 */
#include "core/forms/arx_date_select_form.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/forms/date_edit.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/small_dialog.h"
#include "platform/ui/window_position.h"

namespace lv::core {

TArxDateSelectForm::TArxDateSelectForm(Date workDate, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      workDate_(workDate),
      month_(new QRadioButton(QStringLiteral("за месяц"))),
      period_(new QRadioButton(QStringLiteral("за период"))),
      all_(new QRadioButton(QStringLiteral("весь"))),
      months_(new QListWidget),
      fromLabel_(new QLabel(QStringLiteral("с"))),
      toLabel_(new QLabel(QStringLiteral("по"))),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))) {
    setObjectName(QStringLiteral("ArxDateSelectForm"));
    setWindowTitle(QStringLiteral("Отобразить архив"));

    // FormCreate: the working date's month ticked (its year is the year of every month
    // condition), both dates on the working date.
    const ArchivePeriodChoice first = InitialArchivePeriodChoice(workDate);
    from_ = makeDateEdit(QStringLiteral("DateEdit1"), first.from);
    to_ = makeDateEdit(QStringLiteral("DateEdit2"), first.to);
    month_->setObjectName(QStringLiteral("rbMonth"));
    period_->setObjectName(QStringLiteral("rbPeriod"));
    all_->setObjectName(QStringLiteral("rbAll"));
    // Set before the signals below are connected, so these initial states trigger neither FormShow
    // nor a caption update. The FormShow call at the end does that once.
    month_->setChecked(true);
    months_->setObjectName(QStringLiteral("MounthRxCheckListBox"));
    for (int m = 1; m <= 12; ++m) {
        auto* item = new QListWidgetItem(QString::fromUtf8(MonthName(m)), months_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // first.months holds one flag per month, index m - 1 for the m-th item.
        item->setCheckState(first.months[static_cast<std::size_t>(m - 1)] ? Qt::Checked
                                                                          : Qt::Unchecked);
    }
    // Room for twelve rows plus the frame and a small margin, so every month fits without
    // scrolling.
    months_->setMinimumHeight(months_->sizeHintForRow(0) * 12 + 2 * months_->frameWidth() + 4);
    months_->setMinimumWidth(220);
    lv::ui::setOkCancel(ok_, "BitBtn1", cancel_, "BitBtn2");

    auto* modes = new QHBoxLayout;
    modes->addWidget(month_);
    modes->addWidget(period_);
    modes->addWidget(all_);
    modes->addStretch();

    auto* dates = lv::ui::periodRow(fromLabel_, from_, toLabel_, to_);
    dates->addStretch();

    auto* layout = lv::ui::fixedDialogLayout(this, 12);
    layout->addLayout(modes);
    layout->addWidget(months_);
    layout->addLayout(dates);
    layout->addLayout(lv::ui::buttonRow({ok_, cancel_}));

    for (QRadioButton* r : {month_, period_, all_})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A toggle fires for the button turned off and again for the one turned on. Only the
            // latter runs FormShow, so it runs once per change.
            if (on) FormShow();
        });
    connect(months_, &QListWidget::itemChanged, this, [this] { updateCaption(); });
    for (QDateEdit* e : {from_, to_})
        connect(e, &QDateEdit::dateChanged, this, [this] { updateCaption(); });
    connect(ok_, &QPushButton::clicked, this, &TArxDateSelectForm::BitBtn1Click);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

TArxDateSelectForm::~TArxDateSelectForm() = default;

ArchivePeriodChoice TArxDateSelectForm::choice() const {
    ArchivePeriodChoice c;
    // If neither the month nor the period button is checked, the mode is All.
    c.mode = month_->isChecked()    ? ArchivePeriodMode::Months
             : period_->isChecked() ? ArchivePeriodMode::Period
                                    : ArchivePeriodMode::All;
    for (int m = 0; m < 12; ++m)
        c.months[static_cast<std::size_t>(m)] = months_->item(m)->checkState() == Qt::Checked;
    c.from = lv::ui::toDate(from_->date());
    c.to = lv::ui::toDate(to_->date());
    return c;
}

void TArxDateSelectForm::FormShow() {
    const bool months = month_->isChecked();
    const bool period = period_->isChecked();
    months_->setVisible(months);
    // The date labels and edits show only in period mode; in All mode neither the list nor the
    // dates are visible.
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel_, toLabel_, from_, to_})
        w->setVisible(period);
    updateCaption();
}

void TArxDateSelectForm::updateCaption() {
    // Rebuilt from the whole choice on every change, the hidden controls included.
    setWindowTitle(QString::fromStdString(ArchivePeriodCaption(choice())));
}

void TArxDateSelectForm::BitBtn1Click() {
    // result_ is replaced only here, so a cancelled showing leaves the previous OK's filter in
    // place.
    result_ = BuildArchivePeriodFilter(choice(), DateField, AppendMode, workDate_);
    accept();
}

std::optional<ArchivePeriodFilter> TArxDateSelectForm::ask() {
    // The same instance is shown again and again; this refreshes visibility and caption before
    // each showing.
    FormShow();
    lv::ui::centreOnScreen(this);
    if (exec() != QDialog::Accepted) return std::nullopt;
    return result_;
}

}  // namespace lv::core
