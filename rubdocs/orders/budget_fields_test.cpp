/*
 * Tests the budget-field checks against tables of period, date and OKATO cases, and the directory
 * checks against the standard rows filled into a test workspace. The directory tests also cover
 * whether a directory's open state is kept and whether a removed file fails the check. Every table
 * row runs under SCOPED_TRACE so that a failure names its input.
 */
#include "rubdocs/orders/budget_fields.h"

#include <gtest/gtest.h>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

TEST(BudgetFields, TaxPeriodByPayerStatus) {
    struct Case {
        const char* period;
        const char* status;
        bool ok;
    };
    // Worked case: "ГД.00.1899" has prefix ГД and middle 00, but its year 1899 is below 1900, so
    // it fails.
    const Case cases[] = {
        // Customs statuses take the customs body's code.
        {"10702000", "06", true},
        {"1070 2000", "16", true},
        {"10702000", "17", true},
        {"", "06", false},
        {"КВ.01.2007", "06", false},
        {"10702000", "18", false},  // judged as a period
        // Empty and zero forms.
        {"0", "01", true},
        {"", "01", true},
        {"  .  .    ", "01", true},
        {"  .  .", "01", true},  // as a table field reads the empty mask back
        {"00.00.0000", "01", true},
        // Year, half-year, quarter, month.
        {"ГД.00.2007", "01", true},
        {"ГД.01.2007", "01", false},
        {"ГД.00.1899", "01", false},
        {"ПЛ.01.2007", "01", true},
        {"ПЛ.02.2007", "01", true},
        {"ПЛ.03.2007", "01", false},
        {"КВ.04.2007", "01", true},
        {"КВ.05.2007", "01", false},
        {"КВ.00.2007", "01", false},
        {"МС.12.2007", "01", true},
        {"МС.12.1900", "01", true},
        {"МС.12.9999", "01", true},
        {"МС.13.2007", "01", false},
        {"МС.00.2007", "01", false},
        {"МС.1 .2007", "01", false},
        {"МС.12.200", "01", false},
        {"МС-12-2007", "01", false},
        // Anything else is a date.
        {"15.03.2007", "01", true},
        {"31.02.2007", "01", false},
        {"XX.03.2007", "01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " / " + c.status);
        EXPECT_EQ(CheckTaxPeriod(c.period, c.status), c.ok);
    }
}

TEST(BudgetFields, TaxDocumentDate) {
    struct Case {
        const char* date;
        bool ok;
    };
    // "29.02.2008" passes as a leap day, while "29.02.2007" passes the ranges and fails only in
    // the date parse.
    const Case cases[] = {
        {"0", true},           {"", true},
        {"  .  .    ", true},  {"00.00.0000", true},
        {"01.02.2007", true},  {"29.02.2008", true},
        {"29.02.2007", false}, {"32.01.2007", false},
        {"01.13.2007", false}, {"01.02.1899", false},
        {"1.02.2007", false},  {"01/02/2007", false},
        {" 1.02.2007", false}, {"01.02.07", false},
        {"ab.cd.efgh", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(CheckTaxDocDate(c.date), c.ok);
    }
}

TEST(BudgetFields, Okato) {
    EXPECT_TRUE(CheckOkato("0"));
    EXPECT_TRUE(CheckOkato("45286560000"));
    EXPECT_TRUE(CheckOkato(" 45286560000 "));
    EXPECT_FALSE(CheckOkato(""));
    EXPECT_FALSE(CheckOkato("4528656000"));
    EXPECT_FALSE(CheckOkato("452865600000"));
    EXPECT_FALSE(CheckOkato("4528656000A"));
    // "00" is neither the exact "0" nor eleven digits.
    EXPECT_FALSE(CheckOkato("00"));
}

// The directory checks against the standard rows, closed directories left closed.
TEST(BudgetFields, DirectoryCodes) {
    testing::DocWorkspace w;
    // The codes used below ("01", "19", "ТП", "НС", "ИШ") are expected among the standard rows of
    // these three directories, and "20" is expected to be absent.
    for (auto* name : {"SPROSNOV.DBF", "SPRTIP.DBF", "SPRSTAT.DBF"}) {
        FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), name);
    }
    EXPECT_TRUE(CheckPayerStatus(w.dm.DSprStat, "01"));
    EXPECT_TRUE(CheckPayerStatus(w.dm.DSprStat, "19"));
    EXPECT_FALSE(CheckPayerStatus(w.dm.DSprStat, "20"));
    // The lookup opened the closed directory only for its own call.
    EXPECT_FALSE(w.dm.DSprStat.isOpen());

    EXPECT_TRUE(CheckPaymentBasis(w.dm.DSprOsnov, ""));
    EXPECT_TRUE(CheckPaymentBasis(w.dm.DSprOsnov, "0"));
    EXPECT_TRUE(CheckPaymentBasis(w.dm.DSprOsnov, "ТП"));
    EXPECT_TRUE(CheckPaymentBasis(w.dm.DSprOsnov, "тп"));  // letter case ignored
    EXPECT_FALSE(CheckPaymentBasis(w.dm.DSprOsnov, "НС"));
    EXPECT_TRUE(CheckTaxPaymentType(w.dm.DSprTip, "НС"));
    // " 0" trims to "0" and passes without consulting the directory.
    EXPECT_TRUE(CheckTaxPaymentType(w.dm.DSprTip, " 0"));
    EXPECT_FALSE(CheckTaxPaymentType(w.dm.DSprTip, "ТП"));

    // An open directory stays open; a missing one fails the check.
    w.dm.DSprTip.open();
    EXPECT_TRUE(CheckTaxPaymentType(w.dm.DSprTip, "ИШ"));
    // A directory opened by the caller is not closed by the check.
    EXPECT_TRUE(w.dm.DSprTip.isOpen());
    w.dm.DSprTip.close();
    std::filesystem::remove(w.dm.DSprStat.path());
    // With its file removed the directory cannot open, the Error is caught, and the check answers
    // false.
    EXPECT_FALSE(CheckPayerStatus(w.dm.DSprStat, "01"));
}

TEST(BudgetFields, NdsForTaxPaymentsSetting) {
    TempDir dir;
    const auto ini = dir.path() / "LVMain.ini";
    // No file exists yet, so the setting reads as off.
    EXPECT_FALSE(IsNdsForTaxPayments(ini));
    writeFileAtomic(ini, "[Config]\r\nNDSNalog=1\r\n");
    EXPECT_TRUE(IsNdsForTaxPayments(ini));
    writeFileAtomic(ini, "[Config]\r\nNDSNalog=2\r\n");
    // Any value other than 1 counts as off.
    EXPECT_FALSE(IsNdsForTaxPayments(ini));
}

}  // namespace
}  // namespace lv::rubdocs
