/*
 * Tests the layout engine through Report. A generated register feeds templates whose prepared
 * items are found by name and checked: page breaks, page and report totals, stretching and
 * shrinking texts, memos spanning pages, source ranges, band order, keep-next and error messages.
 * Then the PDF, printer and preview outputs are checked with qpdf and Qt Test.
 */
#include "platform/report/report_engine.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <map>

#include "platform/base/tempfile.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/report/report_preview.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/report/text_measure.h"

namespace lv::report {
namespace {

using data::Value;

// A register of n rows: NPP 1..n, SUM = NPP, NAME and a long NOTE every 7th row.
std::unique_ptr<data::Register> rows(int n) {
    // The rows are built as an XML data packet that the Register loads from bytes. NPP and SUM
    // both carry the row number, so each row's sum is known in advance.
    std::string packet =
        R"(<?xml version="1.0" encoding="UTF-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
        R"(<FIELD attrname="NPP" fieldtype="i4"/><FIELD attrname="SUM" fieldtype="r8"/>)"
        R"(<FIELD attrname="NAME" fieldtype="string" WIDTH="60"/>)"
        R"(<FIELD attrname="NOTE" fieldtype="string" WIDTH="250"/>)"
        R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)";
    for (int i = 1; i <= n; ++i) {
        packet += "<ROW NPP=\"" + std::to_string(i) + "\" SUM=\"" + std::to_string(i) +
                  "\" NAME=\"Получатель " + std::to_string(i) + "\"";
        // Rows 7, 14, 21 and so on get a note long enough to wrap the 70 mm note cell over several
        // lines.
        if (i % 7 == 0)
            packet +=
                " NOTE=\"Оплата по договору поставки строительных материалов и "
                "оборудования для объекта номер " +
                std::to_string(i) + " согласно спецификации\"";
        packet += "/>";
    }
    packet += "</ROWDATA></DATAPACKET>";
    auto r = std::make_unique<data::Register>();
    r->loadFromBytes(packet, "rows");
    return r;
}

// The body runs from y 10 to 297 − 10 − 6 = 281 mm. The footer prints the page, the page's row
// count and its sum, and the summary prints the report's count and sum.
const char* kListTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="lv-report" version="1">
  <page width="210" height="297" left="20" top="10" right="10" bottom="10"/>
  <band kind="title" height="10">
    <text name="title" x="0" y="0" width="180" height="8" align="center" bold="1">[TITLE] с [DStart]</text>
  </band>
  <band kind="pageHeader" height="6">
    <text name="hNpp" x="0" y="0" width="20" height="6" frame="LTRB">Номер</text>
    <text name="hName" x="20" y="0" width="60" height="6" frame="TRB">Получатель</text>
    <text name="hSum" x="80" y="0" width="30" height="6" frame="TRB">Сумма</text>
  </band>
  <band kind="masterData" source="L" height="5" stretch="1">
    <text name="npp" x="0" y="0" width="20" height="5" frame="LRB">[L."NPP"]</text>
    <text name="name" x="20" y="0" width="60" height="5" frame="RB">[L."NAME"]</text>
    <text name="sum" x="80" y="0" width="30" height="5" frame="RB">[L."SUM"]</text>
    <text name="note" x="110" y="0" width="70" height="5" frame="RB" stretch="1">[L."NOTE"]</text>
  </band>
  <band kind="pageFooter" height="6">
    <text name="foot" x="0" y="0" width="180" height="6">Стр. [PAGE] из [TOTALPAGES], на странице [COUNT()] на [SUM(L."SUM")]</text>
  </band>
  <band kind="summary" height="6">
    <text name="total" x="0" y="0" width="180" height="6">Итого [COUNT()] на сумму [SUM(L."SUM")]</text>
  </band>
</report>)";

std::vector<const DrawItem*> itemsNamed(const PreparedPage& p, std::string_view name) {
    std::vector<const DrawItem*> out;
    for (const auto& it : p.items)
        if (it.name == name) out.push_back(&it);
    return out;
}

Report listReport(data::Dataset& ds) {
    Report r(ReportTemplate::parse(kListTemplate, "list.frf"));
    r.setTitle("Список");
    r.setVariable("DStart", Value::date(*Date::fromYmd(2026, 1, 1)));
    r.addDataset("L", ds);
    return r;
}

TEST(ReportEngine, ListBreaksIntoPagesWithHeaderOnEachAndTotalsOnTheLast) {
    auto ds = rows(120);
    ds->next();
    ds->next();  // the list stands on row 3; printing all rows comes back to it
    const PreparedReport p = listReport(*ds).prepare();
    // The first page's body starts at 10 + 10 + 6 = 26 mm and holds at most (281 − 26) / 5 = 51
    // rows; later pages hold at most (281 − 16) / 5 = 53. So 120 rows need at least three pages.
    ASSERT_GE(p.pageCount(), 3);
    // Printing all rows returned the dataset to the row it stood on before.
    EXPECT_EQ(ds->integer("NPP"), 3);

    std::vector<std::string> printed;
    double pageSums = 0;
    for (int i = 0; i < p.pageCount(); ++i) {
        const auto& page = p.pages[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        ASSERT_EQ(itemsNamed(page, "hNpp").size(), 1u);
        // The page header is 6 mm high, so rows must start at or below its foot.
        const double headerBottom = itemsNamed(page, "hNpp")[0]->y + 6;
        const auto rowsHere = itemsNamed(page, "npp");
        // Only the last page may hold no rows: the totals when they did not fit above the foot.
        if (rowsHere.empty()) {
            EXPECT_EQ(i + 1, p.pageCount());
        } else {
            EXPECT_GE(rowsHere.front()->y, headerBottom - 1e-6);
        }
        for (const auto* it : rowsHere) {
            printed.push_back(it->text);
            EXPECT_LE(it->y + it->h, 297 - 10 - 6 + 1e-6);  // above the footer
        }
        const auto foot = itemsNamed(page, "foot");
        ASSERT_EQ(foot.size(), 1u);
        // The footer text is checked up to its page sum; the page total comes from [TOTALPAGES],
        // so it must match the final count on every page.
        const std::string prefix = "Стр. " + std::to_string(i + 1) + " из " +
                                   std::to_string(p.pageCount()) + ", на странице " +
                                   std::to_string(rowsHere.size()) + " на ";
        ASSERT_EQ(foot[0]->text.rfind(prefix, 0), 0u) << foot[0]->text;
        pageSums += std::stod(foot[0]->text.substr(prefix.size()));
        EXPECT_EQ(itemsNamed(page, "total").size(), i + 1 == p.pageCount() ? 1u : 0u);
        EXPECT_EQ(itemsNamed(page, "title").size(), i == 0 ? 1u : 0u);
    }
    ASSERT_EQ(printed.size(), 120u);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(printed[static_cast<std::size_t>(i)], std::to_string(i + 1));
    // 1 + 2 + … + 120 = 120 × 121 / 2 = 7260, so the page sums must add up to the report's sum.
    EXPECT_EQ(pageSums, 7260);
    EXPECT_EQ(itemsNamed(p.pages.back(), "total")[0]->text, "Итого 120 на сумму 7260");
    EXPECT_EQ(itemsNamed(p.pages.front(), "title")[0]->text, "Список с 01.01.2026");
}

TEST(ReportEngine, AStretchingRowGrowsAndItsFramedCellsFollow) {
    auto ds = rows(7);
    const PreparedReport p = listReport(*ds).prepare();
    const auto notes = itemsNamed(p.pages[0], "note");
    const auto npps = itemsNamed(p.pages[0], "npp");
    ASSERT_EQ(notes.size(), 7u);
    // Row 1 has no note, so its band keeps its 5 mm.
    EXPECT_NEAR(notes[0]->h, 5, 1e-6);
    EXPECT_GT(notes[6]->h, 9);  // three lines of 70 mm
    // The npp cell reaches the band's foot, so it follows the grown band to the note's height.
    EXPECT_NEAR(npps[6]->h, notes[6]->h, 1e-6);
}

// A shrinking text keeps its type while it fits, is set smaller until it fits its box, and stops
// at its smallest size; one that does not shrink keeps its type however long it is.
TEST(ReportEngine, AShrinkingTextIsSetSmallerUntilItFitsItsBox) {
    Report r(ReportTemplate::parse(R"(<report format="lv-report" version="1">
  <font family="DejaVu Sans" size="10"/>
  <band kind="masterData" source="V" height="20">
    <text name="line" x="0" y="0" width="60" height="6" wrap="0" shrink="1">[A]</text>
    <text name="cell" x="0" y="6" width="40" height="8" shrink="1" min-size="5">[A]</text>
    <text name="least" x="60" y="0" width="10" height="5" shrink="1" min-size="7">[A]</text>
    <text name="fixed" x="70" y="0" width="10" height="5">[A]</text>
  </band>
</report>)",
                                   "shrink.frf"));
    r.addUserDataset("V");
    const auto sizes = [&r](const std::string& a) {
        r.setVariable("A", Value::text(a));
        const PreparedReport p = r.prepare();
        std::map<std::string, double> out;
        for (const auto& it : p.pages[0].items) out[it.name] = it.font.size;
        return out;
    };
    // A short text fits at the template's 10-point font, so neither box shrinks.
    auto s = sizes("Счет");
    EXPECT_EQ(s["line"], 10);
    EXPECT_EQ(s["cell"], 10);
    // Each shrinking box at the largest half-point size its text fits.
    TextMeasure m;
    const auto largest = [&m](const std::string& text, double size, double w, double h, bool wrap) {
        FontChoice f;
        f.size = size;
        const bool fitsNow = m.fits(text, f, w, h, wrap);
        f.size += 0.5;
        return fitsNow && !m.fits(text, f, w, h, wrap);
    };
    const std::string title = "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № 999999";
    s = sizes(title);
    // The title cannot fit 60 mm on one line at 10 points, so the single-line box shrinks to the
    // largest size that fits.
    EXPECT_LT(s["line"], 10);
    EXPECT_TRUE(largest(title, s["line"], 60, 6, false));
    EXPECT_LT(s["cell"], 10);
    EXPECT_TRUE(largest(title, s["cell"], 40, 8, true));
    EXPECT_EQ(s["least"], 7);  // no smaller than its least size, even if cut
    // A text without shrink keeps 10 points even though the title overflows its 10 mm box.
    EXPECT_EQ(s["fixed"], 10);
}

TEST(ReportEngine, CurrentRowAndOneRecordSources) {
    auto ds = rows(5);
    ds->next();
    Report r = listReport(*ds);
    // Re-adding L replaces the AllRows source. The dataset stands on row 2, so one row with NPP 2
    // prints.
    r.addDataset("L", *ds, Range::CurrentRow);
    auto p = r.prepare();
    ASSERT_EQ(itemsNamed(p.pages[0], "npp").size(), 1u);
    EXPECT_EQ(itemsNamed(p.pages[0], "npp")[0]->text, "2");

    Report text(ReportTemplate::parse(R"(<report format="lv-report" version="1">
  <band kind="masterData" source="TEXT" height="5"><memo name="Rich1" x="0" y="0" width="100" height="5"/></band>
</report>)",
                                      "text.frf"));
    text.addUserDataset("TEXT");
    std::vector<std::string> lines;
    // 200 memo lines in a 5 mm band must run over several pages.
    for (int i = 1; i <= 200; ++i) lines.push_back("Строка " + std::to_string(i));
    text.setMemoLines("Rich1", lines);
    p = text.prepare();
    ASSERT_GT(p.pageCount(), 2);
    std::string all;
    for (const auto& page : p.pages)
        for (const auto* it : itemsNamed(page, "Rich1"))
            all += (all.empty() ? "" : "\n") + it->text;
    std::string expected;
    for (const auto& l : lines) expected += (expected.empty() ? "" : "\n") + l;
    // The parts, joined in page order, give back every line once and in order: none is lost or
    // repeated at a break.
    EXPECT_EQ(all, expected);
}

// A form: its own fields over a one-row source, then the rows of its table, then the
// signatures again over the one row; the rows are numbered from 1 in their own band.
TEST(ReportEngine, DataBandsPrintOneAfterAnotherInTheirOrder) {
    auto head = rows(1);
    auto table = rows(3);
    Report r(ReportTemplate::parse(R"(<report format="lv-report" version="1">
  <band kind="masterData" source="H" height="5"><text name="head" x="0" y="0" width="80" height="5">[H."NAME"] [LINE]</text></band>
  <band kind="masterData" source="T" height="5"><text name="row" x="0" y="0" width="80" height="5">[LINE]: [T."NAME"]</text></band>
  <band kind="masterData" source="H" height="5"><text name="sign" x="0" y="0" width="80" height="5">Подпись [H."NPP"]</text></band>
  <band kind="summary" height="5"><text name="total" x="0" y="0" width="80" height="5">[COUNT()]</text></band>
</report>)",
                                   "form.frf"));
    r.addDataset("H", *head);
    r.addDataset("T", *table);
    const auto p = r.prepare();
    // There are six items, one per band pass: the head, three table rows, the signature and the
    // summary. Each band is 5 mm, so each starts 5 mm below the one before.
    ASSERT_EQ(p.pageCount(), 1);
    std::vector<std::pair<std::string, double>> printed;
    for (const auto& it : p.pages[0].items) printed.emplace_back(it.text, it.y);
    ASSERT_EQ(printed.size(), 6u);
    // LINE restarts at 1 in each band. COUNT in the summary counts only the last master band's
    // rows: H's single row.
    const std::vector<std::string> texts = {"Получатель 1 1",  "1: Получатель 1", "2: Получатель 2",
                                            "3: Получатель 3", "Подпись 1",       "1"};
    for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i].first, texts[i]);
        if (i > 0) {
            EXPECT_NEAR(printed[i].second - printed[i - 1].second, 5, 1e-6);
        }
    }
    // A table's captions that would end a page go over with its first row, measured as it
    // prints (taller than its band).
    for (const bool keep : {false, true}) {
        // The body runs from 10 to 90. After the 70 mm band y is 80, and the 8 mm captions end at
        // 88, leaving 2 mm that the first row, measured, does not fit in. Either way the rows move
        // to page 2; only with keep-next do the captions go with them.
        Report tall(ReportTemplate::parse(
            std::string(
                R"(<report format="lv-report" version="1"><page height="100" top="10" bottom="10"/>
  <band kind="masterData" source="H" height="70"/>
  <band kind="masterData" source="H" height="8")") +
                (keep ? R"( keep-next="1")" : "") +
                R"(><text name="captions" x="0" y="0" width="80" height="8">Номер</text></band>
  <band kind="masterData" source="T" height="1" stretch="1"><text name="row" x="0" y="0" width="80" height="1" stretch="1">[T."NAME"]</text></band>
</report>)",
            "tall.frf"));
        tall.addDataset("H", *head);
        tall.addDataset("T", *table);
        const auto pages = tall.prepare();
        ASSERT_EQ(pages.pageCount(), 2);
        EXPECT_EQ(itemsNamed(pages.pages[0], "captions").size(), keep ? 0u : 1u);
        EXPECT_EQ(itemsNamed(pages.pages[1], "row").size(), 3u);
    }
    // A second band of any other kind is still refused.
    EXPECT_THROW(ReportTemplate::parse(R"(<report format="lv-report" version="1">
  <band kind="summary" height="5"/><band kind="summary" height="5"/></report>)",
                                       "form.frf"),
                 CorruptFileError);
}

TEST(ReportEngine, ErrorsNameTheTemplateAndTheObject) {
    auto ds = rows(2);
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[L.\"NOPE\"]", "Отчет t.frf, объект cell: Неизвестное поле L.NOPE"},
        {"[Missing]", "Отчет t.frf, объект cell: Неизвестная переменная Missing"},
        {"[SHELL('ls')]", "Отчет t.frf, объект cell: Неизвестная функция SHELL"},
        {"[X.\"A\"]", "Отчет t.frf, объект cell: Неизвестный источник данных X"},
    };
    for (const auto& c : cases) {
        Report r(ReportTemplate::parse(
            std::string(
                R"(<report format="lv-report" version="1"><band kind="masterData" source="L" height="5"><text name="cell" width="20" height="5">)") +
                c.text + "</text></band></report>",
            "t.frf"));
        r.addDataset("L", *ds);
        try {
            r.prepare();
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // No dataset L is given. DStart is set to null so the title renders, and the master band's
    // missing source raises the error.
    Report noSource(ReportTemplate::parse(kListTemplate, "list.frf"));
    noSource.setVariable("DStart", Value());
    EXPECT_THROW(noSource.prepare(), Error);
}

TEST(ReportEngine, PdfPassesQpdfAndHoldsTheCyrillicText) {
    auto ds = rows(120);
    TempDir dir;
    const auto pdf = dir / "list.pdf";
    listReport(*ds).printToPdf(pdf);
    // qpdf --check exits with 0 for a structurally valid file.
    const auto check = testing::runTool("qpdf", {"--check", testing::qpath(pdf)});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    const std::string text = testing::pdfText(pdf);
    EXPECT_NE(text.find("Получатель 120"), std::string::npos);
    EXPECT_NE(text.find("Итого 120 на сумму 7260"), std::string::npos) << text.substr(0, 400);
}

TEST(ReportEngine, PrintsWithSettingsReusedForTheNextReport) {
    auto ds = rows(60);
    TempDir dir;
    PrintSettings settings;
    // The printer writes PDF files, so the pages it printed can be counted with qpdf and no dialog
    // is needed.
    settings.printer().setOutputFormat(QPrinter::PdfFormat);
    settings.printer().setOutputFileName(testing::qpath(dir / "first.pdf"));
    Report r = listReport(*ds);
    const int firstPages = r.prepare().pageCount();
    // The dialog is never shown, so the range stays 0 and 0 and every page prints.
    EXPECT_TRUE(r.print(nullptr, settings, {.askDialog = false}));
    settings.printer().setOutputFileName(testing::qpath(dir / "second.pdf"));
    ds->first();
    // On its first row, a CurrentRow source prints one row, so the second file has a single page.
    r.addDataset("L", *ds, Range::CurrentRow);
    EXPECT_TRUE(r.print(nullptr, settings, {.askDialog = false}));
    const auto pages = [](const std::filesystem::path& f) {
        return testing::runTool("qpdf", {"--show-npages", testing::qpath(f)}).out;
    };
    // qpdf prints the page count followed by a newline.
    EXPECT_EQ(pages(dir / "first.pdf"), std::to_string(firstPages) + "\n");
    EXPECT_EQ(pages(dir / "second.pdf"), "1\n");
}

TEST(ReportPreviewForm, NavigatesZoomsAndSaves) {
    auto ds = rows(120);
    Report r = listReport(*ds);
    PrintSettings settings;
    ReportPreview w(r, settings);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.currentPage(), 0);
    const int pages = w.pageCount();
    ASSERT_GE(pages, 3);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.currentPage(), 1);
    w.showPage(pages - 1);
    // PageDown on the last page stays there.
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.currentPage(), pages - 1);
    w.setZoom(1.5);
    EXPECT_DOUBLE_EQ(w.zoom(), 1.5);
    w.setZoom(0.75);
    w.showPage(0);
    TempDir dir;
    EXPECT_TRUE(w.savePdf(testing::qpath(dir / "saved.pdf")));
    EXPECT_EQ(testing::runTool("qpdf", {"--check", testing::qpath(dir / "saved.pdf")}).exitCode, 0);
    // The preview is saved as an image into the test screenshot folder.
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(w.grab().save(shots + "/report_preview_list.png"));
}

}  // namespace
}  // namespace lv::report
