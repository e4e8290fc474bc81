// The window of free-form documents to the bank and the type chooser, offscreen, with plug-ins
// the build made for the tests.
#include "currency/freedocs/forms/free_docs_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "currency/freedocs/forms/select_cur_doc_form.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

// Builds what the window needs in one temporary folder: an empty PLUGINS folder and a register
// file copied from the source tree's template. The register is pointed at that file but not
// opened, so the window opens it itself and must close it again.
struct FreeDocsWindowRig {
    FreeDocsWindowRig() {
        // Mode 0755 on the folder and on each copied library, so both can be read and executed
        // whatever the umask left.
        fs::create_directory(places.pluginsDir);
        fs::permissions(places.pluginsDir, fs::perms(0755));
        writeFileAtomic(tmp / "FREEDOCSTOBANK.XML",
                        readFile(fs::path(test::sourceDir()) / "resources" / "templates" /
                                 "FREEDOCSTOBANK.xml"));
        reg.setPath(tmp / "FREEDOCSTOBANK.XML");
    }
    void addPlugin(const char* library, const std::string& name) const {
        fs::copy_file(library, places.pluginsDir / name);
        fs::permissions(places.pluginsDir / name, fs::perms(0755));
    }
    // Each window gets the fixed date 14.12.2026 as today and appends every plug-in log line to
    // `log`.
    std::unique_ptr<TfrmFreeDocsToBank> window() {
        return std::make_unique<TfrmFreeDocsToBank>(
            reg, prompt, places, [] { return *Date::fromYmd(2026, 12, 14); },
            [this](const std::string& line) { log.push_back(line); });
    }

    TempDir tmp;
    FreeDocsPlaces places{tmp / "LVMain.ini", tmp / "PLUGINS"};
    data::Register reg;
    ScriptedPrompt prompt;
    std::vector<std::string> log;
};

// The cell's display text as the grid's model gives it.
QString freeDocsCell(TfrmFreeDocsToBank& w, int row, int column) {
    return w.model()->data(w.model()->index(row, column)).toString();
}

TEST(FreeDocsWindow, AttachMarkAndLook) {
    FreeDocsWindowRig rig;
    // The libraries are copied under names in the reverse of this order, so the chooser lists the
    // plug-ins in file-name order: a.so's "Описи" before b.so's "Справки".
    rig.addPlugin(test::fakePluginPath(), "b.so");
    rig.addPlugin(test::fakePluginSecondPath(), "a.so");
    {
        // A sent row, to show its colour.
        data::OpenForScope open(rig.reg);
        // With no counter stored yet, the next number would be 1, which this row holds, so the
        // attached row gets 2.
        rig.reg.append();
        rig.reg.setInteger("NPPFOR", 1);
        rig.reg.setInteger("NPACH", 1);
        rig.reg.setText("SOOB1", "2");
        rig.reg.setText("FILENAME", "old.lst");
        rig.reg.setText("NOTE", "Описи");
        rig.reg.setDate("DATFOR", *Date::fromYmd(2026, 12, 1));
        rig.reg.setDate("DATOT", *Date::fromYmd(2026, 12, 2));
        rig.reg.post();
    }
    // "note: attached" is 14 bytes, which the chosen plug-in reports as "Сводка: 14".
    writeFileAtomic(rig.tmp / "справка.txt", "note: attached");
    auto w = rig.window();
    EXPECT_EQ(w->windowTitle().toStdString(), "Документы произвольного типа в банк");
    EXPECT_TRUE(rig.reg.isOpen());
    EXPECT_TRUE(w->button("btLoadFromFile")->isEnabled());
    ASSERT_EQ(w->plugins().size(), 2u);

    std::vector<std::string> offered;
    QStringList filters;
    // Answers index 1 of the offered list, which is b.so, the "Справки" plug-in.
    w->chooseType = [&](const std::vector<std::string>& texts) -> std::optional<int> {
        offered = texts;
        return 1;
    };
    // The file is typed into the program's open dialog, which offers the plug-in's filter.
    lv::ui::testing::onNextFileDialog("OD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Выберите файл с документом");
        filters = dialog->nameFilters();
        lv::ui::testing::typeFileName(dialog,
                                      QString::fromStdString((rig.tmp / "справка.txt").string()));
    });
    // The click runs the whole attach: the chooser above, then the open dialog named "OD", then
    // the plug-in check and the new row.
    w->button("btLoadFromFile")->click();
    EXPECT_EQ(offered, (std::vector<std::string>{"Описи", "Справки"}));  // name order: a.so, b.so
    // Only the chosen plug-in's filter is offered.
    EXPECT_EQ(filters, QStringList{"Справки (*.txt)"});
    EXPECT_EQ(rig.prompt.problems(), "");

    // Newest first: the new row (2) above the sent one.
    w->model()->reload();
    ASSERT_EQ(w->model()->rowCount(), 2);
    // Column 1 is the number, 4 the state's text, 5 the file name without its folder, and 6 the
    // note, here the plug-in's message.
    EXPECT_EQ(freeDocsCell(*w, 0, 1).toStdString(), "2");
    EXPECT_EQ(freeDocsCell(*w, 0, 4).toStdString(), "Сформирован");
    EXPECT_EQ(freeDocsCell(*w, 0, 5).toStdString(), "справка.txt");
    EXPECT_EQ(freeDocsCell(*w, 0, 6).toStdString(), "Сводка: 14");
    // The sent row's state text is drawn grey, 0x808080.
    EXPECT_EQ(freeDocsCell(*w, 1, 4).toStdString(), "Отправлен");
    EXPECT_EQ(w->model()->data(w->model()->index(1, 4), Qt::ForegroundRole).value<QColor>(),
              QColor(0x80, 0x80, 0x80));

    // Marking acts on the model's current row, the new one in state "1", so it is marked; the sent
    // row would be refused.
    w->model()->setCurrentRow(0);
    w->button("btCheck")->click();
    w->model()->reload();
    // Column 0 shows " »» " for a marked row and nothing for an unmarked one.
    EXPECT_EQ(freeDocsCell(*w, 0, 0).toStdString(), " »» ");
    EXPECT_EQ(freeDocsCell(*w, 1, 0).toStdString(), "");

    // Ordered by the creation date, still newest first.
    w->cbIndex()->setCurrentIndex(1);
    // Item 1 of the order list switches the register's index to DATFOR. The new row's 14.12 is
    // later than the sent row's 1.12, so it stays on top.
    EXPECT_EQ(rig.reg.indexName(), "DATFOR");
    w->model()->reload();
    EXPECT_EQ(freeDocsCell(*w, 0, 1).toStdString(), "2");

    w->show();
    QTest::qWait(20);
    const QString shot = lv::ui::testing::saveScreenshot(w.get(), QStringLiteral("free_docs"));
    EXPECT_FALSE(shot.isEmpty());

    // Closing saves the width into [CurFiles] and closes the register, since the window opened it.
    // The counter left in [Config] is the number 2 given above.
    w->resize(900, 450);
    w->button("btClose")->click();
    w.reset();
    EXPECT_FALSE(rig.reg.isOpen());
    IniFile ini(rig.places.mainIni);
    EXPECT_EQ(ini.readInteger("CurFiles", "Width", 0), 900);
    EXPECT_EQ(ini.readInteger("Config", "FreeDocsToBank", 0), 2);
}

// An empty PLUGINS folder gives one message at opening and disables attaching, while marking stays
// possible.
TEST(FreeDocsWindow, WithoutLibrariesItSaysSoAndCannotAttach) {
    FreeDocsWindowRig rig;
    auto w = rig.window();
    ASSERT_EQ(rig.prompt.messages().size(), 1u);
    EXPECT_EQ(rig.prompt.messages()[0].text, "H\u0435 найдено подключаемых модулей.");
    EXPECT_FALSE(w->button("btLoadFromFile")->isEnabled());
    EXPECT_TRUE(w->button("btCheck")->isEnabled());
}

// Libraries that are not plug-ins: nothing said, the button stays, the chooser is empty.
TEST(FreeDocsWindow, OnlyLibrariesThatAreNotPlugIns) {
    // A library that loads but is not taken as a plug-in: the host holds none, yet no message is
    // shown and the button stays enabled.
    FreeDocsWindowRig rig;
    rig.addPlugin(test::fakePluginTwoPath(), "two.so");
    auto w = rig.window();
    EXPECT_TRUE(rig.prompt.messages().empty());
    EXPECT_TRUE(w->button("btLoadFromFile")->isEnabled());
    QStringList items;
    // The chooser shows no items and is confirmed as it is; that answers -1 and brings the message
    // that no type was chosen.
    onNextModal([&](QWidget* d) {
        auto* chooser = qobject_cast<TfrmSelectCurDoc*>(d);
        ASSERT_NE(chooser, nullptr);
        items.append(QString::number(chooser->cmbCurDocTypes()->count()));
        chooser->btnSelect()->click();
    });
    w->btLoadFromFileClick();
    EXPECT_EQ(items, QStringList{QStringLiteral("0")});
    ASSERT_EQ(rig.prompt.messages().size(), 1u);
    EXPECT_EQ(rig.prompt.messages()[0].text, "Не выбран тип документа!");
}

// The chooser on its own, and chooseDocumentType's three kinds of answer.
TEST(SelectCurDocWindow, TextsInIndexOut) {
    TfrmSelectCurDoc chooser;
    EXPECT_EQ(chooser.windowTitle().toStdString(), "Выберите тип документа");
    // The second list replaces the first, leaving two items and none chosen.
    chooser.setTypes({"Первый", "Второй"});
    chooser.setTypes({"Списки на зарплату", "Реестры по кассе"});
    EXPECT_EQ(chooser.cmbCurDocTypes()->count(), 2);
    EXPECT_EQ(chooser.chosenIndex(), -1);
    EXPECT_EQ(chooser.btnSelect()->text().toStdString(), "Выбрать");
    EXPECT_EQ(chooser.btnCancel()->text().toStdString(), "Отменить");

    struct Step {
        int pick;  // -1: none
        bool select;
        std::optional<int> result;
    };
    // Picking item 1 and confirming gives 1; confirming with nothing picked gives -1; cancelling
    // gives nullopt whatever was picked.
    for (const Step s : {Step{1, true, 1}, Step{-1, true, -1}, Step{0, false, std::nullopt}}) {
        onNextModal([s](QWidget* d) {
            auto* c = qobject_cast<TfrmSelectCurDoc*>(d);
            c->cmbCurDocTypes()->setCurrentIndex(s.pick);
            (s.select ? c->btnSelect() : c->btnCancel())->click();
        });
        EXPECT_EQ(chooseDocumentType(nullptr, {"Списки на зарплату", "Реестры по кассе"}),
                  s.result);
    }
}

}  // namespace
}  // namespace lv::currency
