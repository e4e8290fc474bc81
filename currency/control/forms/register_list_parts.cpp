/*
 * Makes the order box and the read-only grid shared by the register windows and keeps them in step
 * with the dataset's index. orderRegister turns the box's item into an index name, and a click on
 * a column title moves the box back to whatever index the register then has, without sending a new
 * order.
 */
#include "currency/control/forms/register_list_parts.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "platform/base/error.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"

namespace lv::currency {

namespace {

// Item of the box that stands for the "DATFOR" order; item 0 stands for "NPPFOR".
constexpr int kDateOrderItem = 1;

}  // namespace

QComboBox* makeRegisterOrderBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbIndex"));
    box->addItem(QStringLiteral("Номер документа"));
    box->addItem(QStringLiteral("Дата создания"));
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void orderRegister(data::Dataset& reg, int item, Prompt& prompt) {
    try {
        // Any item other than 1 falls back to "NPPFOR", for example -1 when the box has no current
        // item.
        reg.setIndexName(item == kDateOrderItem ? "DATFOR" : "NPPFOR");
    } catch (const Error& e) {
        prompt.error("Ошибка", e.what());
    }
}

ui::DatasetGrid* makeRegisterGrid(QWidget* parent, ui::DatasetTableModel& model, data::Dataset& reg,
                                  Prompt& prompt, QComboBox* orderBox) {
    auto* grid = new ui::DatasetGrid(parent);
    grid->setObjectName(QStringLiteral("grdPlateg"));
    grid->setDatasetModel(&model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The keys of the window's tool buttons work while the grid has the focus.
    ui::passToolKeys(grid, parent);
    if (orderBox != nullptr) {
        QObject::connect(
            grid->horizontalHeader(), &QHeaderView::sectionClicked, orderBox, [orderBox, &reg] {
                // Blocks the box's signals so setting its item does not emit currentIndexChanged
                // and order the register a second time.
                const QSignalBlocker quiet(orderBox);
                // Any index other than "DATFOR" shows as item 0.
                orderBox->setCurrentIndex(reg.indexName() == "DATFOR" ? kDateOrderItem : 0);
            });
    }
    // The grid is the context object, so read failures stop being reported once the grid is
    // destroyed.
    QObject::connect(&model, &ui::DatasetTableModel::readFailed, grid,
                     [&prompt](const QString& text) { prompt.error("Ошибка", ui::toStd(text)); });
    return grid;
}

}  // namespace lv::currency
