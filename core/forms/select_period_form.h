#pragma once
// TfrmSelectPeriod "Выберите период": the first and the last date of a period, each in a date
// field with a drop-down calendar; both start at the working date.

#include <QDialog>

#include "platform/base/date.h"

class QDateEdit;
class QPushButton;

namespace lv::core {

class TfrmSelectPeriod : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSelectPeriod(Date workDate, QWidget* parent = nullptr);
    ~TfrmSelectPeriod() override;

    // Read after OK.
    Date beginDate() const;
    Date endDate() const;

    QDateEdit* BeginDateEdit() const { return begin_; }
    QDateEdit* EndDateEdit() const { return end_; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QDateEdit* begin_;
    QDateEdit* end_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace lv::core
