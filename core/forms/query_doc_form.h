#pragma once
// TfrmQueryDoc "Запрос архива документов": the period of an archive request and the three things
// asked for. OK refuses a period whose first day is after its last (the message shown, the
// focus back on the first day) and keeps the dialog open; "Отмена" closes it.

#include <QDialog>

#include "core/documents/archive_requests.h"
#include "platform/base/prompt.h"

class QCheckBox;
class QDateEdit;
class QPushButton;

namespace lv::core {

class TfrmQueryDoc : public QDialog {
    Q_OBJECT
  public:
    TfrmQueryDoc(Prompt& prompt, const ArchiveRequestInput& values, QWidget* parent = nullptr);
    ~TfrmQueryDoc() override;

    // The values shown; read after OK.
    ArchiveRequestInput values() const;

    QDateEdit* BeginDateEdit() const { return begin_; }
    QDateEdit* EndDateEdit() const { return end_; }
    QCheckBox* cbDocInBank() const { return toBank_; }
    QCheckBox* cbDocFromBank() const { return fromBank_; }
    QCheckBox* cbSprClient() const { return partners_; }
    QPushButton* OKBtn() const { return ok_; }
    QPushButton* CancelBtn() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void okClicked();

    Prompt& prompt_;
    QDateEdit* begin_;
    QDateEdit* end_;
    QCheckBox* toBank_;
    QCheckBox* fromBank_;
    QCheckBox* partners_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace lv::core
