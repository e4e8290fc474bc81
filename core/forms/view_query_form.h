#pragma once
// TfrmViewQuery "Запрос информации из банка": the client's archive requests (QUERYDOC) in a grid,
// with the tools to add, change and delete them through TfrmQueryDoc. The rules are
// ArchiveRequests'; the window binds them to its buttons. The caller opens the table and closes
// it afterwards.

#include <QDialog>
#include <functional>
#include <memory>

#include "core/documents/archive_requests.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

class QToolButton;

namespace lv::ui {
class DatasetGrid;
class DatasetTableModel;
}  // namespace lv::ui

namespace lv::core {

class TfrmViewQuery : public QDialog {
    Q_OBJECT
  public:
    // `today` is the day a new request is made (the clock, injected for tests).
    TfrmViewQuery(data::Dataset& queryDoc, Prompt& prompt, std::function<Date()> today,
                  QWidget* parent = nullptr);
    ~TfrmViewQuery() override;

    // The tool buttons: btRefresh, btIns, btEdit, btDel, btClose.
    QToolButton* button(const char* name) const;
    lv::ui::DatasetGrid* grdQueryDoc() const { return grid_; }
    lv::ui::DatasetTableModel* model() const { return model_.get(); }

    void btInsClick();
    void btEditClick();
    void btDelClick();
    void btRefreshClick();
    void btCloseClick();

  private:
    void guarded(const std::function<void()>& run);

    data::Dataset& ds_;
    Prompt& prompt_;
    std::function<Date()> today_;
    ArchiveRequests rules_;
    std::unique_ptr<lv::ui::DatasetTableModel> model_;
    lv::ui::DatasetGrid* grid_ = nullptr;
};

}  // namespace lv::core
