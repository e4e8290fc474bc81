#pragma once
// TfrmCurPlatEdit ("Платежное поручение"): the editor of one currency payment order, the current
// row of CURDOC. The list puts the row into edit or insert state (or leaves it browsing for a
// view), opens SPRMAIN and CURMAIN, and shows the editor with execFor(); the editor never opens
// or closes CURDOC itself.

#include <QDialog>

#include "core/storage/data_module.h"
#include "currency/cur_plat_edit.h"
#include "platform/base/prompt.h"

namespace lv::currency {

class TfrmCurPlatEdit : public QDialog {
    Q_OBJECT
  public:
    TfrmCurPlatEdit(core::TDM& dm, Prompt& prompt, QWidget* parent = nullptr);
    ~TfrmCurPlatEdit() override;

    // Shows the editor modally as the setup says; QDialog::Accepted or QDialog::Rejected.
    int execFor(const CurPlatEditSetup& setup);

  private:
    core::TDM& dm_;
    Prompt& prompt_;
};

}  // namespace lv::currency
