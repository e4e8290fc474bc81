#pragma once
// TfrmClear "Очистка архива от старых документов": the year from which the archive of documents to
// the bank keeps its documents, typed into a four-digit field. OK checks the year (1998 to the
// current year of the clock; otherwise a beep, the field red and focused, nothing done) and hands
// it to the purge (core/archive/archive_purge.h: question, backup, purge), closing with OK when it
// ran.

#include <QDialog>
#include <functional>

#include "platform/base/date.h"
#include "platform/base/prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lv::core {

class TfrmClear : public QDialog {
    Q_OBJECT
  public:
    // `purge` runs the command for a valid year and says whether it ran; `today` is the clock.
    TfrmClear(Prompt& prompt, std::function<bool(int year)> purge,
              std::function<Date()> today = &Date::today, QWidget* parent = nullptr);
    ~TfrmClear() override;

    QLineEdit* MaskEdit1() const { return year_; }
    QPushButton* BitBtn1() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }
    // The field is marked red after a refused year.
    bool yearMarked() const { return marked_; }

    void BitBtn1Click();

  private:
    void markYear(bool on);

    Prompt& prompt_;
    std::function<bool(int)> purge_;
    std::function<Date()> today_;
    QLineEdit* year_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool marked_ = false;
};

}  // namespace lv::core
