// The moves between the documents to the bank and their archive: the forced move by field name,
// and the transfer back with new numbers after SPRMAIN.NPP.
#include "rubdocs/lists/archive_transfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "rubdocs/orders/payment_order.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using testing::DocWorkspace;

// Sets the last number and the client's KPP. That KPP is the one the copies must get as the
// payer's.
void setLastNumber(DocWorkspace& w, int npp) {
    data::OpenForScope open(w.dm.DSprMain);
    w.dm.DSprMain.first();
    w.dm.DSprMain.edit();
    w.dm.DSprMain.setInteger("NPP", npp);
    w.dm.DSprMain.setText("KPP", "770701001");
    w.dm.DSprMain.post();
}

// Fills fields the transfer must replace (SOOB1, dates, NPACH, NPPFOR, payer name and KPP) and
// fields it must keep (payee, sum, INFO1).
void addArchived(DocWorkspace& w, int npp, const char* pometka, const char* kpp = "") {
    DocWorkspace::appendRow(w.dm.DArxDok, [&](data::Dataset& d) {
        d.setInteger("NPP", npp);
        d.setText("SOOB1", "3");
        d.setText("POMETKA", pometka);
        d.setMoney("SUMDOK", Money::fromKopecks(100 * npp));
        d.setDate("DATFOR", *Date::fromYmd(2007, 3, 1));
        d.setDate("DATOT", *Date::fromYmd(2007, 3, 2));
        d.setInteger("NPACH", 7);
        d.setInteger("NPPFOR", 12);
        d.setText("PLAT1", "Старое имя клиента");
        d.setText("NSCHPL", "40702810000000000001");
        d.setText("KPPPL", kpp);
        d.setText("POL1", "Получатель " + std::to_string(npp));
        d.setText("INFO1", "Оплата по счёту");
    });
}

TEST(ArchiveTransfer, MarkedRowsComeBackNumberedAfterTheLastNumberWrappingAt999999) {
    struct Case {
        int last;
        std::vector<int> numbers;
    };
    // A last number of 41 gives 42, 43 and 44. A last number of 999998 gives 999999, then wraps to
    // 1 and 2.
    const Case cases[] = {{41, {42, 43, 44}}, {999998, {999999, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        DocWorkspace w;
        setLastNumber(w, c.last);
        addArchived(w, 5, "1", "770701002");
        addArchived(w, 6, " ");
        addArchived(w, 7, "1");
        addArchived(w, 8, "1");
        data::Dataset& arx = w.dm.DArxDok;
        arx.open();
        arx.first();
        // The unmarked row is current, so the check on NPP below shows that the position is
        // restored.
        arx.next();  // on 6, not marked
        const Date work = *Date::fromYmd(2026, 12, 11);
        EXPECT_EQ(TransferFromArchive(arx, w.dm.DDok, w.dm.DSprMain, work), 3);

        EXPECT_EQ(arx.integer("NPP"), 6);
        // Every row, the unmarked one included, must read with an empty mark afterwards.
        for (arx.first(); !arx.eof(); arx.next()) EXPECT_EQ(arx.text("POMETKA"), "");
        w.dm.DSprMain.open();
        w.dm.DSprMain.first();
        // SPRMAIN is left holding the last number given out.
        EXPECT_EQ(w.dm.DSprMain.integer("NPP"), c.numbers.back());

        data::Dataset& dok = w.dm.DDok;
        dok.open();
        std::vector<int> numbers;
        std::vector<std::string> payees;
        for (dok.first(); !dok.eof(); dok.next()) {
            numbers.push_back(static_cast<int>(dok.integer("NPP")));
            payees.push_back(dok.text("POL1"));
            EXPECT_EQ(dok.text("SOOB1"), "5");
            EXPECT_EQ(dok.text("POMETKA"), "");
            // The day's number is cleared when the state is written.
            EXPECT_EQ(dok.integer("NPPFOR"), 0);
            EXPECT_TRUE(dok.isNull("DATOT"));
            EXPECT_TRUE(dok.isNull("NPACH"));
            EXPECT_EQ(dok.date("DATFOR"), work);
            EXPECT_EQ(dok.date("SROKPL"), work);
            // The payer's name and account come from the client, not from the archived row.
            EXPECT_EQ(dok.text("PLAT1"), SplitName(testing::kClientName)[0]);
            EXPECT_EQ(dok.text("NSCHPL"), testing::kClientAccount);
            EXPECT_EQ(dok.text("INFO1"), "Оплата по счёту");
        }
        EXPECT_EQ(numbers, c.numbers);
        // The copies follow the archive's order, and the unmarked 6 is skipped.
        EXPECT_EQ(payees,
                  (std::vector<std::string>{"Получатель 5", "Получатель 7", "Получатель 8"}));
        // The client's KPP replaces the old one; a document without a KPP gets none.
        dok.first();
        // The copy of 5 had KPP 770701002 and gets the client's 770701001. The copy of 7 had none
        // and stays empty.
        EXPECT_EQ(dok.text("KPPPL"), "770701001");
        dok.next();
        EXPECT_EQ(dok.text("KPPPL"), "");
    }
}

TEST(ArchiveTransfer, NothingMarkedCopiesNothing) {
    DocWorkspace w;
    addArchived(w, 5, " ");
    w.dm.DArxDok.open();
    EXPECT_EQ(TransferFromArchive(w.dm.DArxDok, w.dm.DDok, w.dm.DSprMain, Date::today()), 0);
    w.dm.DDok.open();
    EXPECT_TRUE(w.dm.DDok.isEmpty());
    w.dm.DSprMain.open();
    w.dm.DSprMain.first();
    // 41 is the workspace's own value, untouched because no number was taken.
    EXPECT_EQ(w.dm.DSprMain.integer("NPP"), 41);
}

TEST(ArchiveTransfer, ForcedMoveCopiesByNameIntoAnArchiveOfAnotherLayout) {
    DocWorkspace w;
    DocWorkspace::appendRow(w.dm.DDok, [](data::Dataset& d) {
        d.setInteger("NPP", 17);
        d.setText("SOOB1", "2");
        d.setMoney("SUMDOK", Money::fromKopecks(150000));
        d.setDate("DATFOR", *Date::fromYmd(2007, 3, 1));
        d.setText("POL1", "Получатель");
    });
    // An archive of an older program: fewer columns, in another order.
    const std::string path = (w.basesDir() / "OLDARX.DBF").string();
    // Four columns in an order unlike DOK's, with no SOOB1 column.
    xbase::DbfTable::create(path, std::vector<std::string>{"POL1;C;35;0", "SUMDOK;N;15;2",
                                                           "DATFOR;D;8;0", "NPP;N;6;0"});
    xbase::DbfTable archive(path, "Archive");
    archive.open();
    w.dm.DDok.open();
    w.dm.DDok.first();
    // SOOB1 has no archive field, so it is not copied. Each other value lands in the field of its
    // own name.
    ForceMoveToArchive(w.dm.DDok, archive);

    // The DOK row is deleted once the archive row has been posted.
    EXPECT_TRUE(w.dm.DDok.isEmpty());
    ASSERT_EQ(archive.recordCount(), 1);
    archive.first();
    EXPECT_EQ(archive.integer("NPP"), 17);
    EXPECT_EQ(archive.money("SUMDOK"), Money::fromKopecks(150000));
    EXPECT_EQ(archive.date("DATFOR"), *Date::fromYmd(2007, 3, 1));
    EXPECT_EQ(archive.text("POL1"), "Получатель");
}

}  // namespace
}  // namespace lv::rubdocs
