#pragma once
// The parts the windows over a register share (the currency-control documents, the documents
// from the bank, the free-form documents): the order box, the grid and the order they keep.

#include <QComboBox>

#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"

namespace lv::currency {

// The order box "cbIndex": "Номер документа" (NPPFOR) and "Дата создания" (DATFOR).
QComboBox* makeRegisterOrderBox(QWidget* parent);
// Orders the register as the order box's item says; a failure is shown as an error.
void orderRegister(data::Dataset& reg, int item, Prompt& prompt);

// The grid "grdPlateg" over `model`: read only, one row selected; a failed read is shown as an
// error. With `orderBox`, a title click (which orders by its column's field) sets the box to the
// register's order.
ui::DatasetGrid* makeRegisterGrid(QWidget* parent, ui::DatasetTableModel& model, data::Dataset& reg,
                                  Prompt& prompt, QComboBox* orderBox = nullptr);

}  // namespace lv::currency
