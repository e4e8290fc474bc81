#pragma once
// TArxDateSelectForm "Отобразить архив": which portion of an archive to show, chosen months of the
// working year, a period between two dates, or everything. One instance lives for the whole run,
// so the last choice is offered again. The caller sets DateField and AppendMode, shows it with
// ask(), and gets the filter and date ranges back (core/archive/archive_period.h builds them from
// the parsed dates); the dialog's caption describes the choice and callers reuse it as a title.

#include <QDialog>
#include <optional>
#include <string>

#include "core/archive/archive_period.h"
#include "platform/base/date.h"

class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace lv::core {

class TArxDateSelectForm : public QDialog {
    Q_OBJECT
  public:
    explicit TArxDateSelectForm(Date workDate, QWidget* parent = nullptr);
    ~TArxDateSelectForm() override;

    // Set by the caller before each showing.
    std::string DateField = "DatFor";
    bool AppendMode = false;

    // Shows the dialog modally; the filter and ranges of the choice on OK, nullopt on
    // "Отмена" (the previous results stay). The dialog outlives the windows that ask it, so it
    // has no parent of theirs.
    std::optional<ArchivePeriodFilter> ask();

    // The results of the last OK.
    const std::string& Filter() const { return result_.filter; }
    const std::vector<DateRange>& DateRanges() const { return result_.ranges; }
    // The choice the controls hold now.
    ArchivePeriodChoice choice() const;

    // OK: builds the results and closes.
    void BitBtn1Click();

    QRadioButton* rbMonth() const { return month_; }
    QRadioButton* rbPeriod() const { return period_; }
    QRadioButton* rbAll() const { return all_; }
    QListWidget* MounthRxCheckListBox() const { return months_; }
    QDateEdit* DateEdit1() const { return from_; }
    QDateEdit* DateEdit2() const { return to_; }
    QPushButton* BitBtn1() const { return ok_; }
    QPushButton* BitBtn2() const { return cancel_; }

  private:
    void FormShow();
    void updateCaption();

    Date workDate_;
    ArchivePeriodFilter result_;
    QRadioButton* month_;
    QRadioButton* period_;
    QRadioButton* all_;
    QListWidget* months_;
    QLabel* fromLabel_;
    QLabel* toLabel_;
    QDateEdit* from_;
    QDateEdit* to_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace lv::core
