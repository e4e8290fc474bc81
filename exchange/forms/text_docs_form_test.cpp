/*
 * Tests the text documents dialog against a temporary archive holding a sealed RTF statement, a
 * DOS-coded plain statement and an unsealed receipt. The fixture builds the archive and copies the
 * print report template. Each test then drives the form directly through FormShow, the click
 * methods and setCurrentCell, and reads back the names, grid captions, panel text and shown text.
 * Printing is caught through the printer's printOut hook.
 */
#include "exchange/forms/text_docs_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>

#include "exchange/keys/checksum_trailer.h"
#include "exchange/reception/reception.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/report/report.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// A statement as the bank writes it: Cyrillic through \'xx and \u, a nested bold group, a
// skipped destination, and the checksum trailer.
const char* const kStatementRtf =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Courier New;}}"
    "{\\*\\generator Bank 1.0;}\\f0\\fs20 "
    "{\\b \\'c2\\'db\\'cf\\'c8\\'d1\\'ca\\'c0 \\'cf\\'ce \\'d1\\'d7\\'c5\\'d2\\'d3}\\par "
    "\\'d1\\'f7\\'b8\\'f2 40702810900000000042\\par "
    "\\u1054?\\u1089?\\u1090?\\u1072?\\u1090?\\u1086?\\u1082? 1 250.00 \\'f0\\'f3\\'e1.\\par }";

// Returns the bytes with a checksum trailer added: they are written to a temporary file,
// AddChecksumTrailer appends to it, and the file is read back. The digest output is unused.
std::string sealed(const std::string& bytes) {
    TempDir d;
    writeFileAtomic(d / "f", bytes);
    std::string digest;
    AddChecksumTrailer(d / "f", true, digest);
    return readFile(d / "f");
}

class TextDocsForm : public ::testing::Test {
  protected:
    TextDocsForm() {
        fs::create_directories(dir / "Doc");
        ZipArchive zip(dir / "Doc" / kTextDocsArchive, ZipArchive::Mode::Create);
        // The RTF statement is stored sealed, the plain statement in code page 866, and the
        // receipt with no trailer.
        add(zip, "V0010503.rtf", sealed(kStatementRtf), 2026, 3, 5);
        add(zip, "V0022012.txt",
            fromUtf8("ВЫПИСКА ЗА ДЕКАБРЬ ПО СЧЕТУ ОРГАНИЗАЦИИ", CodePage::Cp866), 2026, 12, 20);
        add(zip, "K0030403.txt", "receipt", 2026, 3, 4);
        zip.commit();
        // The template goes into the directory that places() gives as programDir.
        copyFile(fs::path(lv::test::sourceDir()) / "resources/reports/Текстовый документ.frf",
                 dir / "Текстовый документ.frf");
    }
    static void add(ZipArchive& zip, const std::string& name, const std::string& bytes, int y,
                    int m, int d) {
        ZipAddOptions o;
        o.date = DateTime(*Date::fromYmd(y, m, d), 12);
        zip.addBytes(bytes, name, o);
    }
    // The main ini names a file that is never created, so the print settings take their defaults.
    TextDocsPlaces places() const { return {dir / "Doc", dir.path(), dir / "LVMain.ini"}; }

    TempDir dir;
};

TEST_F(TextDocsForm, StatementsNewestFirstWithTheRichTextAndItsSeal) {
    core::TextDocumentPrint printer;
    TfrmTextDocs form(places(), printer);
    form.filter.showStatements = true;
    form.workingYear = 2026;
    form.FormShow();
    // The statements filter keeps only the two V entries, with the December statement first.
    ASSERT_EQ(form.names(), (std::vector<std::string>{"V0022012.txt", "V0010503.rtf"}));
    EXPECT_EQ(form.StringGrid()->item(0, 0)->text().toStdString(), "20 декабря 2026");
    EXPECT_EQ(form.StringGrid()->item(1, 0)->text().toStdString(), "05 марта 2026");

    // The DOS letter is converted when it is shown, and "Кодировка" twice shows it as stored.
    EXPECT_EQ(form.shownText(), "ВЫПИСКА ЗА ДЕКАБРЬ ПО СЧЕТУ ОРГАНИЗАЦИИ");
    // The first click converts the already converted text again. The second reloads without
    // conversion, so the stored 866 bytes are read as 1251.
    form.btnAnsiClick();
    form.btnAnsiClick();
    EXPECT_EQ(form.shownText(),
              toUtf8(fromUtf8("ВЫПИСКА ЗА ДЕКАБРЬ ПО СЧЕТУ ОРГАНИЗАЦИИ", CodePage::Cp866),
                     CodePage::Cp1251));

    form.StringGrid()->setCurrentCell(1, 0);
    const std::string text = form.RxRichEdit()->toPlainText().toStdString();
    EXPECT_NE(text.find("ВЫПИСКА ПО СЧЕТУ"), std::string::npos) << text;
    EXPECT_NE(text.find("Остаток 1 250.00 руб."), std::string::npos) << text;
    EXPECT_EQ(text.find("Bank 1.0"), std::string::npos) << text;
    const std::string panel = form.Panel1()->text().toStdString();
    EXPECT_NE(panel.find(" Выписка"), std::string::npos) << panel;
    EXPECT_NE(panel.find("[контрольная сумма совпадает]"), std::string::npos) << panel;

    // A real show rereads the list through showEvent and selects row 0, so the RTF row is selected
    // again before the screenshot.
    form.resize(760, 420);
    form.show();
    form.StringGrid()->setCurrentCell(1, 0);
    EXPECT_FALSE(ui::testing::saveScreenshot(&form, "text_docs_statement").isEmpty());

    // Printing: the report gets the shown text and the panel as its title.
    bool preview = false;
    std::string title;
    int pages = 0;
    // The hook replaces real output and records the preview flag, the report title and the number
    // of prepared pages.
    printer.printOut = [&](report::Report& r, bool p) {
        preview = p;
        title = r.title();
        pages = static_cast<int>(r.prepare().pages.size());
    };
    form.PrintBtnClick();
    EXPECT_TRUE(preview);  // Preview defaults to 1
    EXPECT_EQ(title, "Выписка [контрольная сумма совпадает]");
    EXPECT_EQ(pages, 1);
}

TEST_F(TextDocsForm, OneDocumentAloneAndAnEmptyList) {
    core::TextDocumentPrint printer;
    TfrmTextDocs form(places(), printer);
    form.filter.singleDocument = true;
    // The name is given in a different case from the stored K0030403.txt, and the list still finds
    // it.
    form.filter.documentName = "k0030403.TXT";
    form.FormShow();
    EXPECT_EQ(form.names(), std::vector<std::string>{"K0030403.txt"});
    EXPECT_EQ(form.shownText(), "receipt");
    EXPECT_NE(form.Panel1()->text().toStdString().find("[документ НЕ подписан]"),
              std::string::npos);

    TfrmTextDocs letters(places(), printer);
    letters.filter.showLetters = true;
    letters.FormShow();
    EXPECT_TRUE(letters.names().empty());
    // An empty list leaves one blank row and the not-found text, so PrintBtnClick never reaches
    // the printer.
    EXPECT_EQ(letters.StringGrid()->rowCount(), 1);
    EXPECT_NE(letters.shownText().find("Документ не найден"), std::string::npos);
    bool printed = false;
    printer.printOut = [&](report::Report&, bool) { printed = true; };
    letters.PrintBtnClick();
    EXPECT_FALSE(printed);
}

}  // namespace
}  // namespace lv::exchange
