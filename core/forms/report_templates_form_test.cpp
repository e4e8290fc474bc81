// The shipped list templates over sample tables: page breaks, headers, totals, the period.

#include <gtest/gtest.h>

#include <QDir>

#include "core/documents/report_files.h"
#include "core/documents/report_functions.h"
#include "core/storage/table_schemas.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

report::Report shipped(const char* name) {
    return report::Report::load(
        reportPath(std::filesystem::path(lv::test::sourceDir()) / "resources/reports", name));
}

std::vector<const report::DrawItem*> named(const report::PreparedPage& p, std::string_view n) {
    std::vector<const report::DrawItem*> out;
    for (const auto& it : p.items)
        if (it.name == n) out.push_back(&it);
    return out;
}

bool hasText(const report::PreparedPage& p, std::string_view text) {
    for (const auto& it : p.items)
        if (it.text == text) return true;
    return false;
}

void screenshot(const report::PreparedReport& p, const char* file) {
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(report::renderPage(p, 0, 110).save(shots + "/" + file));
}

TEST(ShippedReports, DocumentListOf120RowsRepeatsItsHeaderAndEndsWithTheTotals) {
    TempDir dir;
    const auto path = (dir / "DOK.DBF").string();
    xbase::DbfTable::create(path, fieldDefinitions(TableId::Dok));
    xbase::DbfTable dok(path, "DDok");
    dok.open();
    std::vector<std::string> payees, purposes;
    for (int i = 1; i <= 120; ++i) {
        dok.append();
        dok.setInteger("NPP", i);
        dok.setDate("DATFOR", *Date::fromYmd(2026, 3, 1 + i % 28));
        dok.setMoney("SUMDOK", Money::fromKopecks(100 * i + 5));
        dok.setText("POL1", "ООО \"Получатель " + std::to_string(i) + "\"");
        dok.setText("INNPOL", "7702070139");
        dok.setText("NSCHPOL", "40702810500000000002");
        dok.setText("MFOPOL", "044525225");
        dok.setText("INFO1", i % 10 == 0 ? "Оплата по договору поставки № " + std::to_string(i) +
                                               " от 01.02.2026 строительных материалов"
                                         : "Оплата по счету " + std::to_string(i));
        // Rows 1 to 3 hold a payee and a purpose split into their fields: a word across the
        // cut, a blank ending the first field, a blank opening the next one.
        if (i <= 3) {
            const char* const payees3[] = {"ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ ЛЮТИК",
                                           "АКЦИОНЕРНОЕ ОБЩЕСТВО ТОРГОВЫЙ ДОМА СЕВЕРНЫЙ",
                                           "АКЦИОНЕРНОЕ ОБЩЕСТВО ТОРГОВЫЙ ЦЕНТР ВОСТОК"};
            const char* const purposes3[] = {
                "Оплата по договору поставки строительных материалов и оборудования для объекта",
                "Оплата по договору поставки строительных материалов и работ по монтажу",
                "Оплата по договору поставки строительных материалов и оборудов. для объекта"};
            const QString payee = payees3[i - 1], purpose = purposes3[i - 1];
            dok.setText("POL1", payee.left(35).toStdString());
            dok.setText("POL2", payee.mid(35).toStdString());
            dok.setText("INFO1", purpose.left(63).toStdString());
            dok.setText("INFO2", purpose.mid(63).toStdString());
            payees.push_back(payee.toStdString());
            purposes.push_back(purpose.toStdString());
        }
        dok.post();
    }
    auto r = shipped(kDocumentListReport);
    NoBanks banks;
    report::FunctionTable functions;
    registerReportFunctions(functions, banks);
    r.setFunctions(&functions);
    r.setTitle("Список документов");
    r.addDataset("DOK", dok);
    const auto p = r.prepare();
    ASSERT_GE(p.pageCount(), 3);
    int rows = 0;
    for (int i = 0; i < p.pageCount(); ++i) {
        const auto& page = p.pages[static_cast<std::size_t>(i)];
        EXPECT_TRUE(hasText(page, "Назначение платежа")) << i;
        EXPECT_EQ(named(page, "page")[0]->text,
                  "Страница " + std::to_string(i + 1) + " из " + std::to_string(p.pageCount()));
        EXPECT_EQ(named(page, "total").size(), i + 1 == p.pageCount() ? 1u : 0u);
        rows += static_cast<int>(named(page, "npp").size());
    }
    EXPECT_EQ(rows, 120);
    for (std::size_t i = 0; i < payees.size(); ++i) {
        EXPECT_EQ(named(p.pages[0], "payee")[i]->text, payees[i]);
        EXPECT_EQ(named(p.pages[0], "purpose")[i]->text, purposes[i]);
    }
    // 100 * (1 + ... + 120) + 5 * 120 kopecks.
    EXPECT_EQ(named(p.pages.back(), "total")[0]->text, "На сумму: 7 266.00");
    EXPECT_EQ(named(p.pages.back(), "count")[0]->text, "Всего документов: 120");
    screenshot(p, "report_document_list_page1.png");
}

TEST(ShippedReports, PaymentsRegisterPrintsItsPeriodAndBothTotals) {
    data::Register reestr;
    reestr.loadFromBytes(
        R"(<?xml version="1.0" encoding="UTF-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="DTCR" fieldtype="i4"/><FIELD attrname="NPP" fieldtype="i4"/>)"
        R"(<FIELD attrname="DATOT" fieldtype="date"/><FIELD attrname="SUMCR" fieldtype="r8"/>)"
        R"(<FIELD attrname="SUMDT" fieldtype="r8"/><FIELD attrname="POL" fieldtype="string" WIDTH="160"/>)"
        R"(<FIELD attrname="INFO" fieldtype="string" WIDTH="250"/></FIELDS><PARAMS/></METADATA><ROWDATA>)"
        R"(<ROW DTCR="0" NPP="5" DATOT="20260302" SUMCR="1000.5" POL="ООО Покупатель" INFO="Оплата за товар"/>)"
        R"(<ROW DTCR="1" NPP="7" DATOT="20260303" SUMDT="250.25" POL="АО Поставщик" INFO="Аренда за март"/>)"
        R"(</ROWDATA></DATAPACKET>)",
        "reestr");
    auto r = shipped(kPaymentsRegisterReport);
    r.setTitle("Реестр платежей");
    r.setVariable("DStart", data::Value::date(*Date::fromYmd(2026, 3, 1)));
    r.setVariable("DEnd", data::Value::date(*Date::fromYmd(2026, 3, 31)));
    r.addDataset("REESTR", reestr);
    const auto p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    EXPECT_EQ(named(p.pages[0], "period")[0]->text, "за период с 01.03.2026 по 31.03.2026");
    EXPECT_EQ(named(p.pages[0], "credit")[0]->text, "1 000.50");
    EXPECT_EQ(named(p.pages[0], "debit")[0]->text, "");
    EXPECT_EQ(named(p.pages[0], "totalcredit")[0]->text, "1 000.50");
    EXPECT_EQ(named(p.pages[0], "totaldebit")[0]->text, "250.25");
    screenshot(p, "report_payments_register_page1.png");

    // No documents in the period: the report still has its page, with zero totals.
    reestr.loadFromBytes(
        R"(<?xml version="1.0" encoding="UTF-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="DTCR" fieldtype="i4"/><FIELD attrname="NPP" fieldtype="i4"/>)"
        R"(<FIELD attrname="DATOT" fieldtype="date"/><FIELD attrname="SUMCR" fieldtype="r8"/>)"
        R"(<FIELD attrname="SUMDT" fieldtype="r8"/><FIELD attrname="POL" fieldtype="string" WIDTH="160"/>)"
        R"(<FIELD attrname="INFO" fieldtype="string" WIDTH="250"/></FIELDS><PARAMS/></METADATA><ROWDATA>)"
        R"(</ROWDATA></DATAPACKET>)",
        "reestr");
    const auto empty = r.prepare();
    ASSERT_EQ(empty.pageCount(), 1);
    EXPECT_EQ(named(empty.pages[0], "totalcredit")[0]->text, "0.00");
}

TEST(ShippedReports, TextDocumentContinuesItsLinesOverThePages) {
    auto r = shipped(kTextDocumentReport);
    r.setTitle("Выписка по счету");
    r.addUserDataset("TEXT");
    std::vector<std::string> lines;
    for (int i = 1; i <= 150; ++i)
        lines.push_back("  " + std::to_string(i) + ".  Операция по счету 40702810900000000001");
    r.setMemoLines("Rich1", lines);
    const auto p = r.prepare();
    ASSERT_EQ(p.pageCount(), 3);
    int printed = 0;
    for (const auto& page : p.pages) {
        EXPECT_EQ(named(page, "title")[0]->text, "Выписка по счету");
        for (const auto* it : named(page, "Rich1"))
            printed += static_cast<int>(std::count(it->text.begin(), it->text.end(), '\n')) + 1;
    }
    EXPECT_EQ(printed, 150);
}

}  // namespace
}  // namespace lv::core
