#pragma once
// TfrmSetDate, the date picker "Календарь": a calendar (weeks from Monday), the list of months,
// the year with its spinner and the buttons OK, "Отмена", "Сегодня". The caption always shows
// the chosen date. The rules of the month, year and today live in core::DatePicker.

#include <QDialog>
#include <functional>

#include "core/text/date_picker.h"

class QAbstractItemView;
class QCalendarWidget;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace lv::core {

class TfrmSetDate : public QDialog {
    Q_OBJECT
  public:
    using Clock = std::function<Date()>;

    // Opens on today's date of `clock` (the computer's clock unless a test gives another).
    explicit TfrmSetDate(QWidget* parent = nullptr, Clock clock = &Date::today);
    ~TfrmSetDate() override;

    // Moves the calendar to d (an editor opening on the date of its document).
    void setDate(Date d);
    // The date of the calendar's day, month and year.
    Date date() const { return picker_.date(); }
    // True only when OK closed the dialog.
    bool dateSelected() const { return dateSelected_; }

    QCalendarWidget* Calendar1() const { return calendar_; }
    QListWidget* ListBox1() const { return months_; }
    QLineEdit* Edit1() const { return yearEdit_; }
    QSpinBox* UpDown1() const { return yearSpin_; }
    QPushButton* btOK() const { return okButton_; }
    QPushButton* btCancel() const { return cancelButton_; }
    QPushButton* btToday() const { return todayButton_; }

    // The Russian names of the months, "Январь" to "Декабрь".
    static QStringList monthNames();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void btOKClick();
    void btCancelClick();
    void btTodayClick();
    void ListBox1Click(int row);
    void UpDown1Changed(int year);
    void Calendar1Change();
    // Shows the picker's date on every control and in the caption.
    void showDate();

    Clock clock_;
    DatePicker picker_;
    bool dateSelected_ = false;
    bool showing_ = false;

    QCalendarWidget* calendar_;
    QAbstractItemView* calendarView_ = nullptr;  // the calendar's grid of days
    QListWidget* months_;
    QLineEdit* yearEdit_;
    QSpinBox* yearSpin_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* todayButton_;
};

}  // namespace lv::core
