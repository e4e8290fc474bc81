#include "platform/ui/dataset_table_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/counting_dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::ui {
namespace {

using testing::CountingDataset;
using xbase::DbfTable;

// A table of `rows` documents NPP = 1..rows; NAME sorts them backwards (tag "NAME"). Every
// `deleteEvery`-th record is deleted (hidden from the cursor).
std::string makeModelTable(const TempDir& dir, int rows, int deleteEvery = 0) {
    const std::string path = (dir / "dok.dbf").string();
    DbfTable::create(path, {"NPP;N;6;0", "NAME;C;20;0", "SUMDOK;N;15;2", "SOOB1;C;1;0"});
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    for (int i = 1; i <= rows; ++i) {
        t.append();
        t.setInteger("NPP", i);
        t.setText("NAME", 'N' + std::to_string(900000 - i));
        t.setMoney("SUMDOK", Money::fromKopecks(i * 100 + 5));
        t.setText("SOOB1", std::to_string(i % 4));
        t.post();
    }
    t.createTag("NAME", "NAME");
    if (deleteEvery > 0) {
        for (t.first(); !t.eof(); t.next()) {
            if (t.integer("NPP") % deleteEvery == 0) t.deleteRecord();
        }
    }
    t.close();
    return path;
}

std::vector<DatasetColumn> columns() {
    return {{"NPP", "N док."}, {"NAME", "Имя"}, {"SUMDOK", "Сумма"}};
}

// The model over a counting front of the table, with a small screen.
struct Grid {
    explicit Grid(const std::string& path) : table(path), ds(table) {
        table.open();
        model = std::make_unique<DatasetTableModel>(ds, columns());
        model->setPageRows(10);
    }
    QString text(int row, int column = 0) const {
        return model->data(model->index(row, column)).toString();
    }
    // What the view sees once the model has put its rows right.
    int settledRows() const {
        QCoreApplication::processEvents();
        return model->rowCount();
    }
    DbfTable table;
    CountingDataset ds;
    std::unique_ptr<DatasetTableModel> model;
};

TEST(DatasetTableModel, ReadsOnlyTheRowsOnScreenAndReachesTheEndDirectly) {
    TempDir dir;
    Grid g(makeModelTable(dir, 3000));
    EXPECT_EQ(g.model->rowCount(), 3000);
    EXPECT_EQ(g.ds.moves(), 0);

    for (int r = 0; r < 10; ++r) EXPECT_EQ(g.text(r), QString::number(r + 1));
    const auto firstScreen = g.ds.moves();
    EXPECT_LT(firstScreen, 40);

    // The last screen walks back from the last record.
    for (int r = 2990; r < 3000; ++r) EXPECT_EQ(g.text(r), QString::number(r + 1));
    EXPECT_LT(g.ds.moves() - firstScreen, 40);

    // Line by line and page by page near what is read: exact, and read a few screens at once.
    g.ds.resetMoves();
    for (int r = 2989; r >= 2900; --r) EXPECT_EQ(g.text(r), QString::number(r + 1));
    EXPECT_LT(g.ds.moves(), 140);

    // A jump into the middle walks from the nearer end, not from the first row.
    g.ds.resetMoves();
    EXPECT_EQ(g.text(1800), "1801");
    EXPECT_LT(g.ds.moves(), 1300);
    EXPECT_EQ(g.settledRows(), 3000);

    // Texts of the fields: numbers as the field holds them.
    EXPECT_EQ(g.text(1800, 2), "1801.05");
    EXPECT_EQ(g.model->data(g.model->index(0, 2), Qt::TextAlignmentRole).toInt(),
              static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
}

// A scroll bar dragged to the middle of a large table in an index order: the model jumps to the
// record at the row's share of the tag's order instead of walking half the table, and rows read
// near it follow on exactly.
TEST(DatasetTableModel, AJumpIntoTheMiddleOfATagOrderReadsNoWayThere) {
    TempDir dir;
    constexpr int kRows = 20000;
    Grid g(makeModelTable(dir, kRows));
    g.table.setIndexName("NAME");  // NPP falling
    g.ds.resetMoves();
    const int middle = g.text(kRows / 2).toInt();
    EXPECT_NEAR(middle, kRows / 2, kRows / 50);
    EXPECT_LT(g.ds.moves(), 200);
    EXPECT_EQ(g.text(kRows / 2 + 1).toInt(), middle - 1);
    EXPECT_EQ(g.text(kRows / 2 - 25).toInt(), middle + 25);
    EXPECT_EQ(g.settledRows(), kRows);
}

TEST(DatasetTableModel, HiddenRecordsShrinkTheRowsWhenAWalkMeetsAnEnd) {
    TempDir dir;
    // NPP 3, 6, ... 300 deleted: 200 rows remain of 300 records.
    Grid g(makeModelTable(dir, 300, 3));
    ASSERT_EQ(g.model->rowCount(), 300);
    // The end first: the last row is the last record.
    EXPECT_EQ(g.text(299), "299");
    EXPECT_EQ(g.text(298), "298");
    EXPECT_EQ(g.text(297), "296");
    // Up screen by screen, as the view asks: the walk meets the first record early and the
    // rows above it go.
    for (int r = 290; r >= 0 && g.model->rowCount() == 300; r -= 10) {
        g.text(r);
        g.settledRows();
    }
    ASSERT_EQ(g.model->rowCount(), 200);
    EXPECT_EQ(g.text(0), "1");
    EXPECT_EQ(g.text(1), "2");
    EXPECT_EQ(g.text(2), "4");
    EXPECT_EQ(g.text(199), "299");

    // A filter that leaves a few records: the first screen meets the end.
    g.table.setFilterText("NPP < 20");
    EXPECT_EQ(g.model->rowCount(), 300);  // recordCount() before anything is read
    EXPECT_EQ(g.text(0), "1");
    EXPECT_EQ(g.settledRows(), 13);
    EXPECT_EQ(g.text(12), "19");

    // Nothing left at all.
    g.table.setFilterText("NPP > 1000");
    g.text(0);
    EXPECT_EQ(g.settledRows(), 0);
}

TEST(DatasetTableModel, TheCurrentRowIsTheDatasetsRecord) {
    TempDir dir;
    Grid g(makeModelTable(dir, 3000));
    QSignalSpy moved(g.model.get(), &DatasetTableModel::currentRowChanged);
    g.settledRows();
    EXPECT_EQ(g.model->currentRow(), 0);

    ASSERT_TRUE(g.model->setCurrentRow(5));
    EXPECT_EQ(g.table.integer("NPP"), 6);
    // A row's record without moving there (a selection of several rows).
    const data::Bookmark far = g.model->bookmarkAt(2000);
    EXPECT_EQ(g.table.integer("NPP"), 6);
    ASSERT_TRUE(g.table.gotoBookmark(far));
    EXPECT_EQ(g.table.integer("NPP"), 2001);
    ASSERT_TRUE(g.model->setCurrentRow(5));

    // The dataset moves by itself: to its end, to a record found by a search, back to the start.
    g.table.last();
    g.settledRows();
    EXPECT_EQ(g.model->currentRow(), 2999);
    EXPECT_EQ(moved.back().at(0).toInt(), 2999);
    g.table.first();
    g.table.moveBy(1499);  // physical number 1500: in the natural order, row 1499
    const auto before = g.ds.moves();
    g.settledRows();
    EXPECT_EQ(g.model->currentRow(), 1499);
    EXPECT_EQ(g.text(1499), "1500");
    EXPECT_EQ(g.text(1510), "1511");
    EXPECT_LT(g.ds.moves() - before, 60);
    g.table.first();
    g.settledRows();
    EXPECT_EQ(g.model->currentRow(), 0);

    // A new order keeps the record and puts it where the order has it.
    ASSERT_TRUE(g.model->setCurrentRow(2));
    EXPECT_TRUE(g.model->isSortable(1));
    EXPECT_FALSE(g.model->isSortable(0));
    g.model->sort(1);
    EXPECT_EQ(g.table.indexName(), "NAME");
    EXPECT_EQ(g.model->sortColumn(), 1);
    EXPECT_EQ(g.text(0), "3000");
    g.settledRows();
    ASSERT_GE(g.model->currentRow(), 0);
    EXPECT_EQ(g.text(g.model->currentRow()), "3");
    EXPECT_EQ(g.table.integer("NPP"), 3);
}

TEST(DatasetTableModel, ReadingLeavesTheCursorAndOtherObserversAlone) {
    TempDir dir;
    Grid g(makeModelTable(dir, 500));
    struct Scrolls : data::DatasetObserver {
        int heard = 0;
        void datasetEvent(data::Dataset&, data::DatasetEvent ev) override {
            heard += ev == data::DatasetEvent::Scrolled ? 1 : 0;
        }
    } scrolls;
    const data::ObserverConnection c = g.ds.addObserver(&scrolls);
    g.table.last();  // at the end: eof() is set, as after a loop ran off it
    scrolls.heard = 0;
    EXPECT_EQ(g.text(0), "1");
    EXPECT_EQ(g.text(250), "251");
    EXPECT_EQ(scrolls.heard, 0);
    EXPECT_TRUE(g.table.eof());
    EXPECT_EQ(g.table.integer("NPP"), 500);

    // With the controls disabled (an operation walks the table) nothing is read.
    {
        data::ControlsFrozen frozen(g.ds);
        const auto before = g.ds.moves();
        EXPECT_FALSE(g.model->data(g.model->index(100, 0)).isValid());
        EXPECT_EQ(g.ds.moves(), before);
    }
    g.settledRows();
    EXPECT_EQ(g.text(100), "101");
}

TEST(DatasetTableModel, AnEditedRowShowsItsBufferAndStaysPutUntilPostOrCancel) {
    TempDir dir;
    Grid g(makeModelTable(dir, 200));
    ASSERT_TRUE(g.model->setCurrentRow(4));
    g.ds.edit();
    g.ds.setText("NAME", "правка");
    EXPECT_EQ(g.text(4, 1), "правка");
    // While the row is edited the cursor stays on it: rows not read yet are left blank.
    const auto before = g.ds.moves();
    EXPECT_FALSE(g.model->data(g.model->index(150, 0)).isValid());
    EXPECT_EQ(g.ds.moves(), before);
    EXPECT_TRUE(g.ds.isEditing());
    g.ds.cancel();
    EXPECT_EQ(g.text(4, 1), "N899995");
    EXPECT_EQ(g.text(150), "151");

    g.ds.edit();
    g.ds.setText("NAME", "записано");
    g.ds.post();
    g.settledRows();
    EXPECT_EQ(g.model->currentRow(), 4);
    EXPECT_EQ(g.text(4, 1), "записано");
}

TEST(DatasetTableModel, AFailedReadIsToldOnceAndNotRetriedUntilReload) {
    TempDir dir;
    DbfTable table(makeModelTable(dir, 300));
    table.open();
    bool damaged = true;
    std::vector<DatasetColumn> cols = columns();
    cols[1].text = [&damaged](const data::Dataset& ds) {
        if (damaged && ds.integer("NPP") == 150) throw Error("Ошибка чтения записи 150");
        return QString::fromStdString(ds.text("NAME"));
    };
    DatasetTableModel model(table, std::move(cols));
    model.setPageRows(10);
    QSignalSpy failed(&model, &DatasetTableModel::readFailed);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1");
    for (int r = 140; r < 160; ++r) EXPECT_FALSE(model.data(model.index(r, 0)).isValid());
    EXPECT_FALSE(model.data(model.index(299, 0)).isValid());
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().at(0).toString(), "Ошибка чтения записи 150");
    // Reading again once the cause is gone.
    damaged = false;
    model.reload();
    EXPECT_EQ(model.data(model.index(149, 0)).toString(), "150");
}

}  // namespace
}  // namespace lv::ui
