#include "platform/ui/dataset_grid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <memory>
#include <string>

#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/ui/column_layout.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/counting_dataset.h"
#include "platform/ui/testing/document_list.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::ui {
namespace {

using testing::CountingDataset;
using xbase::DbfTable;

// Documents as a list shows them: marks, numbers, dates, amounts, payees, states.
std::string makeDocuments(const TempDir& dir, int rows) {
    const std::string path = (dir / "adok.dbf").string();
    DbfTable::create(path,
                     {"POMETKA;C;1;0", "NPACH;N;2;0", "NPP;N;6;0", "DATFOR;D;8;0", "SUMDOK;N;15;2",
                      "POL1;C;35;0", "POL2;C;125;0", "PLAT1;C;35;0", "PLAT2;C;125;0", "SOOB1;C;1;0",
                      "KLUCH2;C;250;0", "IDKLUCH2;N;15;0", "DATOT;D;8;0"});
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    const char* payees[] = {"ООО \"Ромашка\"", "ЗАО Вектор", "ИП Сидоров А.А."};
    for (int i = 1; i <= rows; ++i) {
        t.append();
        t.setText("POMETKA", i % 5 == 0 ? "1" : "");
        t.setInteger("NPACH", 1 + i % 3);
        t.setInteger("NPP", i);
        t.setDate("DATFOR", Date::fromYmd(2026, 3, 1)->addDays(i % 28));
        t.setMoney("SUMDOK", Money::fromKopecks(i * 12345));
        t.setText("POL1", payees[i % 3]);
        t.setText("POL2", i % 7 == 0 ? " (филиал)" : "");
        t.setText("PLAT1", "ООО Плательщик");
        t.setText("SOOB1", std::to_string(i % 7));
        if (i % 4 == 0) {
            t.setText("KLUCH2", "подпись");
            t.setInteger("IDKLUCH2", 7);
        }
        t.post();
    }
    for (const char* tag : {"NPP", "DATFOR", "SUMDOK", "POL1"}) t.createTag(tag, tag);
    t.close();
    return path;
}

struct ListWindow {
    explicit ListWindow(const std::string& path) : table(path), ds(table) {
        table.open();
        model = std::make_unique<DatasetTableModel>(ds, testing::documentListColumns());
        model->setRowStyle(testing::documentStateColours);
        grid.resize(1180, 300);
        grid.setDatasetModel(model.get());
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QCoreApplication::processEvents();
    }
    int current() const { return grid.currentIndex().row(); }
    DbfTable table;
    CountingDataset ds;
    std::unique_ptr<DatasetTableModel> model;
    DatasetGrid grid;
};

TEST(DatasetGridForm, ShowsTheDocumentsAndKeepsTheCurrentRowWithTheDataset) {
    TempDir dir;
    ListWindow w(makeDocuments(dir, 5000));
    EXPECT_EQ(w.current(), 0);
    EXPECT_EQ(w.table.integer("NPP"), 1);
    EXPECT_FALSE(testing::saveScreenshot(&w.grid, "dataset_grid").isEmpty());
    EXPECT_EQ(w.model->data(w.model->index(4, 0)).toString(), " »» ");
    EXPECT_EQ(w.model->data(w.model->index(3, 7)).toString(), "Отказ");
    EXPECT_EQ(w.model->data(w.model->index(3, 7), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    EXPECT_FALSE(w.model->data(w.model->index(3, 6), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(w.model->data(w.model->index(0, 0), Qt::FontRole).value<QFont>().bold());

    // The keys move the dataset; Ctrl+End reads the last screen, not the table.
    QTest::keyClick(&w.grid, Qt::Key_Down);
    EXPECT_EQ(w.table.integer("NPP"), 2);
    w.ds.resetMoves();
    QTest::keyClick(&w.grid, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.current(), 4999);
    EXPECT_EQ(w.grid.currentIndex().column(), 0);  // the column stays, as in the row's grid
    EXPECT_EQ(w.table.integer("NPP"), 5000);
    EXPECT_LT(w.ds.moves(), 200);
    EXPECT_FALSE(testing::saveScreenshot(&w.grid, "dataset_grid_end").isEmpty());
    QTest::keyClick(&w.grid, Qt::Key_PageUp);
    EXPECT_EQ(w.table.integer("NPP"), w.current() + 1);

    // The dataset moves by itself (a search): the view follows and shows the row.
    w.table.first();
    w.table.moveBy(2499);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.current(), 2499);
    EXPECT_TRUE(w.grid.viewport()->rect().intersects(w.grid.visualRect(w.grid.currentIndex())));
    EXPECT_EQ(w.model->data(w.grid.currentIndex().siblingAtColumn(2)).toString(), "2500");

    // A click while an operation holds the dataset: the dataset stays, and so does the view.
    {
        data::ControlsFrozen frozen(w.ds);
        w.grid.setCurrentIndex(w.model->index(4000, 2));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w.table.integer("NPP"), 2500);
    EXPECT_EQ(w.current(), 2499);
}

TEST(DatasetGridForm, TitlesOfIndexedColumnsSort) {
    TempDir dir;
    ListWindow w(makeDocuments(dir, 300));
    QHeaderView* header = w.grid.horizontalHeader();
    auto clickTitle = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCoreApplication::processEvents();
    };
    clickTitle(4);  // "Сумма": the SUMDOK order
    EXPECT_EQ(w.table.indexName(), "SUMDOK");
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    clickTitle(6);  // "Плательщик": no order of that field
    EXPECT_EQ(w.table.indexName(), "SUMDOK");
    clickTitle(5);
    EXPECT_EQ(w.table.indexName(), "POL1");
    EXPECT_EQ(w.model->data(w.model->index(0, 5)).toString(), "ЗАО Вектор");
    EXPECT_FALSE(testing::saveScreenshot(&w.grid, "dataset_grid_by_payee").isEmpty());
}

TEST(DatasetGridForm, TheColumnLayoutGoesToTheIniFileAndBack) {
    TempDir dir;
    const std::string path = makeDocuments(dir, 20);
    IniFile ini;
    {
        ListWindow w(path);
        QHeaderView* header = w.grid.horizontalHeader();
        header->moveSection(header->visualIndex(7), 1);  // the state next to the mark
        header->resizeSection(5, 333);
        header->setSectionHidden(1, true);
        saveColumnLayout(w.grid, ini, "plategka.grdPlateg");
    }
    EXPECT_EQ(ini.readString("plategka.grdPlateg", "SOOB1").substr(0, 2), "1,");
    EXPECT_EQ(ini.readString("plategka.grdPlateg", "POL1"), "6,333,1");
    // A value that does not read is passed over.
    ini.writeString("plategka.grdPlateg", "NPP", "x,12");

    ListWindow w(path);
    QHeaderView* header = w.grid.horizontalHeader();
    const int nppWidth = header->sectionSize(2);
    restoreColumnLayout(w.grid, ini, "plategka.grdPlateg");
    EXPECT_EQ(header->visualIndex(7), 1);
    EXPECT_EQ(header->sectionSize(5), 333);
    EXPECT_TRUE(header->isSectionHidden(1));
    EXPECT_EQ(header->sectionSize(2), nppWidth);
    EXPECT_EQ(header->logicalIndex(0), 0);
}

}  // namespace
}  // namespace lv::ui
