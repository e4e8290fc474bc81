// The shipped payment order template over a sample document: every field of the form is printed
// inside its own box of the rendered PDF page, and the amount in words is real text.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "core/documents/report_files.h"
#include "core/documents/report_functions.h"
#include "core/documents/sample_order_test_util.h"
#include "core/storage/table_schemas.h"
#include "core/text/amount_words.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/report/report_preview.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

struct Fixture {
    TempDir dir;
    xbase::DbfTable dok;
    NoBanks banks;
    report::FunctionTable functions;

    Fixture() : dok((dir / "DOK.DBF").string(), "DDok") {
        xbase::DbfTable::create((dir / "DOK.DBF").string(), fieldDefinitions(TableId::Dok));
        dok.open();
        dok.append();
        const auto d = [](int m, int day) { return *Date::fromYmd(2026, m, day); };
        dok.setInteger("NPP", 123);
        dok.setDate("DATFOR", d(3, 5));
        dok.setDate("DATOT", d(3, 6));
        dok.setDate("DATUS", d(3, 7));
        dok.setDate("SROKPL", d(3, 10));
        dok.setMoney("SUMDOK", Money::fromKopecks(150050));
        const std::pair<const char*, const char*> texts[] = {
            {"KODPL", "003"},
            {"KODDOK", "01"},
            {"OCHPL", "5"},
            {"INFO1", "Оплата по счету № 15 от 01.03.2026 за канцелярские товары"},
            {"INFO4", "НДС не облагается"},
        };
        for (const auto& [f, v] : texts) dok.setText(f, v);
        for (const auto& [f, v] : testing::kSampleParties) dok.setText(f, v);
        for (const auto& [f, v] : testing::kSampleBudgetFields) dok.setText(f, v);
        dok.post();
        registerReportFunctions(functions, banks);
    }

    report::Report report() {
        const auto path =
            reportPath(std::filesystem::path(lv::test::sourceDir()) / "resources/reports",
                       kPaymentOrderReport);
        auto r = report::Report::load(path);
        r.setTitle("Платежное поручение");
        r.setVariable("Печатать срок платежа", data::Value::text("Да"));
        r.addDataset("DOK", dok, report::Range::CurrentRow);
        r.setFunctions(&functions);
        return r;
    }
};

std::string noBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t') out += c;
    return out;
}

TEST(PaymentOrderReport, EveryFieldIsPrintedInItsBox) {
    Fixture f;
    const auto prepared = f.report().prepare();
    ASSERT_EQ(prepared.pageCount(), 1);
    const auto pdf = f.dir / "order.pdf";
    report::writePdf(prepared, pdf);
    ASSERT_EQ(report::testing::runTool("qpdf", {"--check", report::testing::qpath(pdf)}).exitCode,
              0);
    const auto words = report::testing::pdfWords(pdf, 1);
    ASSERT_FALSE(words.empty());

    // What each field of the form holds for the sample document.
    std::map<std::string, std::string> expected = {
        {"62", "06.03.2026"},
        {"71", "07.03.2026"},
        {"form", "0401060"},
        {"3", "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № 123"},
        {"4", "05.03.2026"},
        {"5", "электронно"},
        {"101", "01"},
        {"6", RubToStr(Money::fromKopecks(150050))},
        {"7", "1500-50"},
        {"18", "01"},
        {"19", "10.03.2026"},
        {"21", "5"},
        {"104", "18210102010011000110"},
        {"105", "45382000"},
        {"106", "ТП"},
        {"107", "МС.02.2026"},
        {"108", "0"},
        {"109", "0"},
        {"110", "1"},
        {"24", "Оплата по счету № 15 от 01.03.2026 за канцелярские товары\nНДС не облагается"},
        {"45", "М.П."},
    };
    expected.insert(testing::samplePartiesPrinted().begin(), testing::samplePartiesPrinted().end());
    std::set<std::string> seen;
    for (const auto& item : prepared.pages[0].items) {
        if (item.kind != report::ObjectKind::Text || item.text.empty()) continue;
        SCOPED_TRACE(item.name);
        // The words whose middle lies in the object's box, in reading order.
        std::string inBox;
        for (const auto& w : words) {
            const double cx = (w.x1 + w.x2) / 2, cy = (w.y1 + w.y2) / 2;
            if (cx > item.x && cx < item.x + item.w && cy > item.y && cy < item.y + item.h)
                inBox += w.text;
        }
        EXPECT_EQ(inBox, noBlanks(item.text));
        if (const auto it = expected.find(item.name); it != expected.end()) {
            EXPECT_EQ(item.text, it->second);
            seen.insert(item.name);
        }
    }
    EXPECT_EQ(seen.size(), expected.size());
    // The boxes of the form's fields do not overlap.
    const auto& items = prepared.pages[0].items;
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const auto &a = items[i], &b = items[j];
            if (a.kind != report::ObjectKind::Text || b.kind != report::ObjectKind::Text) continue;
            const double ox = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
            const double oy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
            EXPECT_FALSE(ox > 0.01 && oy > 0.01) << a.name << " overlaps " << b.name;
        }
    // The amount in words is text of the PDF, in Cyrillic.
    EXPECT_NE(report::testing::pdfText(pdf).find("Одна тысяча пятьсот рублей 50 копеек"),
              std::string::npos);
}

// `length` characters of upper-case words, with blanks exactly at the 1-based positions
// `blanks` and nowhere else at a cut of the row's fields unless asked: the words run across the
// other positions.
std::string words(int length, std::initializer_list<int> blanks) {
    static const QStringList vocabulary = {"ОБЩЕСТВО",       "С",
                                           "ОГРАНИЧЕННОЙ",   "ОТВЕТСТВЕННОСТЬЮ",
                                           "ЖЕЛЕЗОБЕТОННЫХ", "ШИРОКОПРОФИЛЬНАЯ",
                                           "ЩЕБЕНОЧНЫЙ",     "МЕЖДУНАРОДНЫЙ",
                                           "ХОЛДИНГ",        "Ш",
                                           "ЮЖНЫЙ"};
    QString s;
    std::size_t next = 0;
    while (s.size() < length) {
        const QString w = vocabulary[static_cast<qsizetype>(next++ % vocabulary.size())];
        s += (s.isEmpty() ? "" : " ") + w;
    }
    s.truncate(length);
    if (s.endsWith(' ')) s[length - 1] = QChar(u'Ы');
    for (int i = 0; i < length; ++i) {
        const bool blank = std::find(blanks.begin(), blanks.end(), i + 1) != blanks.end();
        // Only the asked blanks at the positions around them; no two blanks in a row.
        if (blank)
            s[i] = ' ';
        else if (s[i] == ' ' && (i == 0 || s[i - 1] == ' ' ||
                                 std::find(blanks.begin(), blanks.end(), i + 2) != blanks.end()))
            s[i] = QChar(u'Ж');
    }
    return s.toStdString();
}

// Characters [from, from + count) of a text, as a field of the row keeps them.
std::string piece(const std::string& text, int from, int count) {
    return QString::fromStdString(text).mid(from, count).toStdString();
}

struct ExtremeOrder {
    const char* what;
    std::int64_t number;
    std::int64_t kopecks;
    std::string payer, payee;          // up to 160 characters: 35 + 125
    std::string payerBank, payeeBank;  // up to 70 characters: 35 + 35
    std::string purpose;               // up to 189 characters: 63 + 63 + 63
    std::string text;                  // the value of every other text field, cut to its width
};

// The words of a field from the PDF must be its text's words: none cut, none glued, none
// pushed out of its cell.
void expectPrintedWhole(const report::PreparedReport& prepared, const std::filesystem::path& pdf) {
    const auto words = report::testing::pdfWords(pdf, 1);
    std::vector<bool> placed(words.size());
    for (const auto& item : prepared.pages[0].items) {
        if (item.kind != report::ObjectKind::Text || item.text.empty()) continue;
        SCOPED_TRACE("field " + item.name + ": " + item.text);
        std::vector<std::string> inCell;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto& w = words[i];
            const double cx = (w.x1 + w.x2) / 2, cy = (w.y1 + w.y2) / 2;
            if (cx < item.x || cx > item.x + item.w || cy < item.y || cy > item.y + item.h)
                continue;
            placed[i] = true;
            inCell.push_back(w.text);
            constexpr double kEps = 0.05;
            EXPECT_TRUE(w.x1 >= item.x - kEps && w.x2 <= item.x + item.w + kEps &&
                        w.y1 >= item.y - kEps && w.y2 <= item.y + item.h + kEps)
                << "\"" << w.text << "\" [" << w.x1 << ", " << w.y1 << " - " << w.x2 << ", " << w.y2
                << "] is not inside [" << item.x << ", " << item.y << " - " << item.x + item.w
                << ", " << item.y + item.h << "]";
        }
        std::vector<std::string> expected;
        for (const auto& w : QString::fromStdString(item.text).split(QRegularExpression("\\s+"),
                                                                     Qt::SkipEmptyParts))
            expected.push_back(w.toStdString());
        EXPECT_EQ(inCell, expected);
        EXPECT_GE(item.font.size, 6.0);
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_TRUE(placed[i]) << "\"" << words[i].text << "\" is outside every cell";
}

TEST(PaymentOrderReport, ExtremeOrdersPrintWholeInTheirCells) {
    const std::string longText = words(160, {});
    const ExtremeOrder orders[] = {
        {"the longest values, a blank ending each first piece", 999999, 99999999999999,
         words(160, {35}), words(160, {35, 90}), words(70, {35}), words(70, {35}),
         words(189, {63, 126}), longText},
        {"a blank opening each next piece", 1, 1, words(160, {36}), words(160, {36}),
         words(70, {36}), words(70, {36}), words(189, {64, 127}), longText},
        {"words running across every cut", 100000, 100, words(160, {}), words(160, {}),
         words(70, {}), words(70, {}), words(189, {}), longText},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.what);
        Fixture f;
        f.dok.edit();
        f.dok.setInteger("NPP", o.number);
        f.dok.setMoney("SUMDOK", Money::fromKopecks(o.kopecks));
        const std::pair<const char*, const std::string*> split[] = {{"PLAT", &o.payer},
                                                                    {"POL", &o.payee}};
        for (const auto& [prefix, name] : split) {
            f.dok.setText(std::string(prefix) + '1', piece(*name, 0, 35));
            f.dok.setText(std::string(prefix) + '2', piece(*name, 35, 125));
        }
        f.dok.setText("BANKPL", piece(o.payerBank, 0, 35));
        f.dok.setText("BANKPL1", piece(o.payerBank, 35, 35));
        f.dok.setText("BANKPOL", piece(o.payeeBank, 0, 35));
        f.dok.setText("BANKPOL1", piece(o.payeeBank, 35, 35));
        for (int i = 0; i < 3; ++i)
            f.dok.setText("INFO" + std::to_string(i + 1), piece(o.purpose, 63 * i, 63));
        // Every other text field full: digits where the field holds a number or a code.
        const std::pair<const char*, int> digits[] = {
            {"INNPL", 12},   {"KPPPL", 9},    {"NSCHPL", 20},  {"MFOPL", 9},  {"KSRPL", 20},
            {"INNPOL", 12},  {"KPPPOL", 9},   {"NSCHPOL", 20}, {"MFOPOL", 9}, {"KSRPOL", 20},
            {"POLE101", 2},  {"POLE104", 20}, {"POLE105", 11}, {"KODDOK", 2}, {"OCHPL", 1},
            {"POLE108", 15}, {"POLE110", 2}};
        for (const auto& [field, width] : digits) f.dok.setText(field, std::string(width, '9'));
        f.dok.setText("POLE108", piece(o.text, 0, 15));
        f.dok.setText("POLE106", "ШШ");
        f.dok.setText("POLE107", "ШШ.99.9999");
        f.dok.setText("POLE109", "99.99.9999");
        f.dok.setText("GORPL", piece(o.text, 0, 35));
        f.dok.setText("GORPOL", piece(o.text, 0, 35));
        f.dok.setText("INFO4", piece(o.text, 0, 63));
        f.dok.post();

        const auto prepared = f.report().prepare();
        ASSERT_EQ(prepared.pageCount(), 1);
        const std::map<std::string, std::string> expected = {
            {"3", "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № " + std::to_string(o.number)},
            {"6", RubToStr(Money::fromKopecks(o.kopecks))},
            {"7", Money::fromKopecks(o.kopecks).format()},
            {"8", o.payer},
            {"16", o.payee},
            {"10", o.payerBank + ' ' + piece(o.text, 0, 35)},
            {"13", o.payeeBank + ' ' + piece(o.text, 0, 35)},
            {"24", o.purpose + "\n" + piece(o.text, 0, 63)},
            {"108", piece(o.text, 0, 15)},
        };
        for (const auto& item : prepared.pages[0].items)
            if (const auto it = expected.find(item.name); it != expected.end()) {
                std::string want = it->second;
                if (item.name == "7") std::replace(want.begin(), want.end(), '.', '-');
                EXPECT_EQ(item.text, want) << "field " << item.name;
            }
        const auto pdf = f.dir / "order.pdf";
        report::writePdf(prepared, pdf);
        expectPrintedWhole(prepared, pdf);
        // The page as paper shows it, to look at.
        const QString shots = QString::fromUtf8(lv::test::screenshotDir());
        ASSERT_TRUE(QDir().mkpath(shots));
        report::testing::runTool("pdftoppm",
                                 {"-png", "-r", "100", "-singlefile", report::testing::qpath(pdf),
                                  shots + "/payment_order_extreme_" + QString::number(o.number)});
    }
}

TEST(PaymentOrderReport, TheTermIsPrintedOnlyWhenAsked) {
    Fixture f;
    auto r = f.report();
    r.setVariable("Печатать срок платежа", data::Value::text(""));
    const auto prepared = r.prepare();
    for (const auto& item : prepared.pages[0].items)
        if (item.name == "19") {
            EXPECT_EQ(item.text, "");
        }
}

TEST(PaymentOrderReport, PageImageAndPreviewScreenshots) {
    Fixture f;
    auto r = f.report();
    const QString shots = QString::fromUtf8(lv::test::screenshotDir());
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(report::renderPage(r.prepare(), 0, 150).save(shots + "/payment_order_page1.png"));
    report::PrintSettings settings;
    report::ReportPreview w(r, settings);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.pageCount(), 1);
    EXPECT_TRUE(w.grab().save(shots + "/report_preview_payment_order.png"));
}

}  // namespace
}  // namespace lv::core
