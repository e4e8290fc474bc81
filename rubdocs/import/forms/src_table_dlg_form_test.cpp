/*
 * Form tests for the import dialog on real DBF files in a temporary directory. The fixture builds
 * a destination table, a source table and an Import.ini naming the source. Each test opens the
 * dialog in an inner scope, so its destructor has written the ini before the saved values are
 * checked. mappingGridOf reads the grid back as pairs of source text and combo text.
 */
#include "rubdocs/import/forms/src_table_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;

// A destination like DOK, a source with two of its fields and one it lacks, and
// Import.ini naming the source.
struct SrcDialogFixture {
    SrcDialogFixture() {
        // The destination has NPP, POL1 and SUMDOK; the source shares NPP and POL1, and NAME
        // exists only in the source.
        xbase::DbfTable::create(destination.path(), {"NPP;N;6;0", "POL1;C;35", "SUMDOK;N;15;2"});
        xbase::DbfTable::create(source.string(), {"NPP;N;6;0", "NAME;C;20", "POL1;C;35"});
        IniFile ini(importIni);
        ini.writeString("Import", "ImportFileName", source.string());
        // This count is what the spin box must show when the dialog opens.
        ini.writeString("Import", "NoRecs", "3");
        ini.save();
    }
    IniFile savedIni() const { return IniFile(importIni); }

    TempDir dir;
    xbase::DbfTable destination{(dir / "tmpdok.dbf"), "TmpDok"};
    fs::path source = fs::path(dir.path()) / "Plat.dbf";
    fs::path importIni = fs::path(dir.path()) / "Import.ini";
    ScriptedPrompt prompt;
};

// Expects an item in column 0 and a combo in column 1 on every row, as fillMapping builds them.
std::vector<std::pair<QString, QString>> mappingGridOf(const TSrcTableDlg& d) {
    std::vector<std::pair<QString, QString>> rows;
    for (int r = 0; r < d.MapGrid()->rowCount(); ++r) {
        rows.emplace_back(d.MapGrid()->item(r, 0)->text(),
                          qobject_cast<QComboBox*>(d.MapGrid()->cellWidget(r, 1))->currentText());
    }
    return rows;
}

// OK on the collapsed dialog shows the mapping, prefilled by names, and
// beeps; the second OK gives the first records with the mapping; the count is kept.
TEST(SrcTableDlgForm, OkShowsTheMappingFirstThenImports) {
    SrcDialogFixture f;
    {
        TSrcTableDlg d(f.prompt, f.destination, f.importIni);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), "Импорт документов");
        EXPECT_EQ(d.SrcNameEdit()->text().toStdString(), f.source.string());
        EXPECT_EQ(d.RecordCntEdit()->value(), 3);
        EXPECT_TRUE(d.AllRecsBtn()->isChecked());
        EXPECT_FALSE(d.RecordCntEdit()->isEnabled());
        EXPECT_FALSE(d.BottomPanel()->isVisible());
        EXPECT_EQ(d.MapBtn()->text(), "&Поля >>");
        EXPECT_FALSE(d.ModeCombo()->isVisible());
        EXPECT_FALSE(lv::ui::testing::saveScreenshot(&d, "src_table_dlg_collapsed").isEmpty());
        // Kept so the test can show that expanding grows the fixed-size window.
        const int collapsedHeight = d.height();

        QTest::mouseClick(d.FirstRecsBtn(), Qt::LeftButton);
        EXPECT_TRUE(d.RecordCntEdit()->isEnabled());
        d.RecordCntEdit()->setValue(12345);
        // The first OK on the collapsed dialog beeps once, stays open and expands.
        QTest::mouseClick(d.OkBtn(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(f.prompt.beeps(), 1);
        EXPECT_TRUE(d.expanded());
        // The resize may come after the click returns, so the test waits up to two seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.height() > collapsedHeight; }, 2000));
        EXPECT_EQ(d.MapBtn()->text(), "<< &Поля");
        EXPECT_EQ(mappingGridOf(d), (std::vector<std::pair<QString, QString>>{
                                        {"NPP", "NPP"}, {"NAME", ""}, {"POL1", "POL1"}}));
        EXPECT_TRUE(d.RecordCntEdit()->text().contains(QLocale().groupSeparator()));
        EXPECT_FALSE(lv::ui::testing::saveScreenshot(&d, "src_table_dlg_expanded").isEmpty());

        // The second OK accepts without beeping again.
        QTest::mouseClick(d.OkBtn(), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(f.prompt.beeps(), 1);
        const ImportRequest r = d.request();
        EXPECT_EQ(r.sourceFile, f.source.string());
        EXPECT_EQ(r.recCount, 12345);
        EXPECT_EQ(r.mode, 0);
        // The NAME row with its empty choice gives no line.
        EXPECT_EQ(r.mappings, (std::vector<std::string>{"NPP=NPP", "POL1=POL1"}));
    }
    // Outside the scope the destructor has saved the count typed, 12345.
    EXPECT_EQ(f.savedIni().readInteger("Import", "NoRecs", 0), 12345);
    EXPECT_EQ(f.prompt.problems(), "");
}

// A source that does not exist is named and keeps the dialog collapsed; Cancel still keeps the
// count typed; a count that is not a number reads as 1.
TEST(SrcTableDlgForm, MissingSourceAndCancel) {
    SrcDialogFixture f;
    {
        TSrcTableDlg d(f.prompt, f.destination, f.importIni);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        const std::string missing = (fs::path(f.dir.path()) / "Нет.dbf").string();
        d.SrcNameEdit()->setText(QString::fromStdString(missing));
        // The map button is disabled because the file is not found and the dialog is collapsed.
        EXPECT_FALSE(d.MapBtn()->isEnabled());
        d.OkBtnClick();
        ASSERT_EQ(f.prompt.messages().size(), 1u);
        EXPECT_EQ(f.prompt.messages()[0].text, missingSourceText(missing));
        EXPECT_FALSE(d.expanded());
        d.SrcNameEdit()->clear();
        // An empty name disables OK.
        EXPECT_FALSE(d.OkBtn()->isEnabled());
        QTest::mouseClick(d.FirstRecsBtn(), Qt::LeftButton);
        d.RecordCntEdit()->setValue(7);
        QTest::mouseClick(d.CancelBtn(), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // Cancel still saved the count and the cleared name.
    EXPECT_EQ(f.savedIni().readInteger("Import", "NoRecs", 0), 7);
    // The default "x" tells a missing key apart from an empty saved value.
    EXPECT_EQ(f.savedIni().readString("Import", "ImportFileName", "x"), "");

    IniFile ini(f.importIni);
    ini.writeString("Import", "NoRecs", "много");
    ini.save();
    TSrcTableDlg d(f.prompt, f.destination, f.importIni);
    // The constructor alone loads the settings, and a non-numeric count reads as 1.
    EXPECT_EQ(d.RecordCntEdit()->value(), 1);
}

}  // namespace
}  // namespace lv::rubdocs
