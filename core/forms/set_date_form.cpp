#include "core/forms/set_date_form.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace {

// A spin box whose text field the form can make read-only and name.
class YearSpinBox : public QSpinBox {
  public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;
};

bool isStepKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
           key == Qt::Key_PageDown;
}

}  // namespace

QStringList TfrmSetDate::monthNames() {
    return {QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
            QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
            QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
            QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
}

TfrmSetDate::TfrmSetDate(QWidget* parent, Clock clock)
    : QDialog(parent, lv::ui::dialogFlags()),
      clock_(std::move(clock)),
      picker_(clock_()),
      calendar_(new QCalendarWidget),
      months_(new QListWidget),
      okButton_(new QPushButton(QStringLiteral("OK"))),
      cancelButton_(new QPushButton(QStringLiteral("Отмена"))),
      todayButton_(new QPushButton(QStringLiteral("Сегодня"))) {
    setObjectName(QStringLiteral("frmSetDate"));
    setWindowTitle(QStringLiteral("Календарь"));

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    calendar_->setObjectName(QStringLiteral("Calendar1"));
    calendar_->setLocale(russian);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setNavigationBarVisible(false);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar_->setGridVisible(true);
    calendar_->setDateRange(QDate(DatePicker::kMinYear, 1, 1), QDate(DatePicker::kMaxYear, 12, 31));
    calendar_->setMinimumSize(320, 230);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(176, 0, 0));
    calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);

    months_->setObjectName(QStringLiteral("ListBox1"));
    months_->addItems(monthNames());
    months_->setSelectionMode(QAbstractItemView::SingleSelection);
    months_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    months_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    months_->setUniformItemSizes(true);
    months_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 1px 6px; }"));
    const QFontMetrics fm(months_->font());
    int textWidth = 0;
    for (const QString& name : monthNames())
        textWidth = std::max(textWidth, fm.horizontalAdvance(name));
    const int rowHeight = fm.height() + 5;
    for (int i = 0; i < months_->count(); ++i) {
        months_->item(i)->setSizeHint(QSize(textWidth + 16, rowHeight));
    }
    months_->setFixedSize(textWidth + 20 + 2 * months_->frameWidth(),
                          rowHeight * 12 + 2 * months_->frameWidth());

    auto* spin = new YearSpinBox;
    yearSpin_ = spin;
    yearSpin_->setObjectName(QStringLiteral("UpDown1"));
    yearSpin_->setRange(DatePicker::kMinYear, DatePicker::kMaxYear);
    yearSpin_->setAlignment(Qt::AlignCenter);
    yearSpin_->setKeyboardTracking(false);
    yearSpin_->installEventFilter(this);
    yearEdit_ = spin->lineEdit();
    yearEdit_->setObjectName(QStringLiteral("Edit1"));
    yearEdit_->setReadOnly(true);
    yearEdit_->installEventFilter(this);
    QFont bold = yearSpin_->font();
    bold.setBold(true);
    yearSpin_->setFont(bold);
    yearSpin_->setFixedWidth(months_->width());

    okButton_->setObjectName(QStringLiteral("btOK"));
    okButton_->setDefault(true);
    cancelButton_->setObjectName(QStringLiteral("btCancel"));
    todayButton_->setObjectName(QStringLiteral("btToday"));
    for (QPushButton* b : {okButton_, cancelButton_, todayButton_}) b->setMinimumWidth(88);

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->addWidget(months_);
    side->addWidget(yearSpin_);
    side->addStretch();

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(calendar_, 1);
    top->addLayout(side);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(todayButton_);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton_, &QPushButton::clicked, this, &TfrmSetDate::btOKClick);
    connect(cancelButton_, &QPushButton::clicked, this, &TfrmSetDate::btCancelClick);
    connect(todayButton_, &QPushButton::clicked, this, &TfrmSetDate::btTodayClick);
    connect(months_, &QListWidget::currentRowChanged, this, &TfrmSetDate::ListBox1Click);
    connect(yearSpin_, &QSpinBox::valueChanged, this, &TfrmSetDate::UpDown1Changed);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &TfrmSetDate::Calendar1Change);
    showDate();
    // The calendar's day grid takes Enter for itself; here Enter means OK, as everywhere in the
    // dialog.
    calendarView_ = calendar_->findChild<QAbstractItemView*>();
    if (calendarView_ != nullptr) calendarView_->installEventFilter(this);
    calendar_->setFocus();
}

TfrmSetDate::~TfrmSetDate() = default;

void TfrmSetDate::setDate(Date d) {
    picker_.pickDate(d);
    showDate();
}

void TfrmSetDate::showDate() {
    showing_ = true;
    calendar_->setSelectedDate(lv::ui::toQDate(picker_.date()));
    months_->setCurrentRow(picker_.month() - 1);
    yearSpin_->setValue(picker_.year());
    setWindowTitle(lv::ui::toQString(picker_.caption()));
    showing_ = false;
}

void TfrmSetDate::btOKClick() {
    dateSelected_ = true;
    accept();
}

void TfrmSetDate::btCancelClick() {
    dateSelected_ = false;
    reject();
}

void TfrmSetDate::btTodayClick() {
    picker_.goToday(clock_());
    showDate();
}

void TfrmSetDate::ListBox1Click(int row) {
    if (showing_ || row < 0) return;
    picker_.chooseMonth(row + 1);
    showDate();
}

void TfrmSetDate::UpDown1Changed(int year) {
    if (showing_) return;
    picker_.chooseYear(year);
    showDate();
}

void TfrmSetDate::Calendar1Change() {
    if (showing_) return;
    picker_.pickDate(lv::ui::toDate(calendar_->selectedDate()));
    showDate();
}

void TfrmSetDate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    dateSelected_ = false;
    showDate();
    lv::ui::centreOnScreen(this);
}

// The spinner moves only by the mouse: its arrow keys are off. Enter on the calendar is OK.
bool TfrmSetDate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((watched == yearSpin_ || watched == yearEdit_) && isStepKey(key)) return true;
        if (watched == calendarView_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lv::core
