// The lists of documents from the bank as the program wires them: the currency documents'
// notice printed from its blob on our template, a file saved under its base name, the free-form
// documents handed to the reception's processing with its message shown.
#include "app/cur_from_bank_wiring.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>
#include <functional>
#include <map>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/templates.h"
#include "currency/frombank/cur_from_bank.h"
#include "currency/frombank/forms/free_docs_from_bank_form.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

// What the next save dialog ("SD") offered: its title and the name in its name box.
struct Offered {
    std::string title;
    std::string name;
};

// Answers the next save dialog: notes what it offered, then types `chosen` into it or, without
// one, cancels it.
void answerSaveDialog(std::vector<Offered>& offered, std::optional<fs::path> chosen) {
    // The handler is registered before the click that opens the dialog, because the dialog blocks
    // until it is answered.
    lv::ui::testing::onNextFileDialog("SD", [&offered, chosen](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The title and name box are recorded before answering, so a cancelled dialog is still
        // counted.
        offered.push_back({dialog->windowTitle().toStdString(), name->text().toStdString()});
        if (chosen)
            lv::ui::testing::typeFileName(dialog, QString::fromStdString(chosen->string()));
        else
            dialog->reject();
    });
}

// Each instance is a workspace with its own tables, a copy of the notice template in a temporary
// program directory, and a start form with both lists wired.
struct FromBankWindows {
    explicit FromBankWindows(CurFromBankWiringSeams seams = {}) {
        ws.layout.programDir = program.path();
        fs::copy_file(
            fs::path(lv::test::sourceDir()) / "resources" / "reports" / currency::kCurNoticeReport,
            program / currency::kCurNoticeReport);
        // DMCreate, createMissingTables and AssignTablePaths run in this order, so the tables
        // exist and the datasets point at them before the form and its commands are built.
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireCurFromBank(*form, dm, prompt, std::move(seams));
    }
    // One row per call; number fills both NPPFOR and NPACH.
    void addRow(data::Register& reg, int number, const std::string& maket, const std::string& state,
                const std::string& fileName, const std::string& content) {
        data::OpenForScope open(reg);
        reg.append();
        reg.setInteger("NPPFOR", number);
        reg.setInteger("NPACH", number);
        // The day stays within the 10th to 14th: number 1 gives the 11th, 2 the 12th, 5 the 10th.
        reg.setDate("DATFOR", *Date::fromYmd(2026, 12, 10 + number % 5));
        reg.setDate("DATRECV", *Date::fromYmd(2026, 12, 14));
        reg.setText("MAKET", maket);
        reg.setText("NOTE", "Примечание " + std::to_string(number));
        reg.setText("SOOB1", state);
        reg.setText("FILENAME", fileName);
        reg.setText("FILECONTEXT", content);
        reg.post();
    }
    // Runs the menu command with `act` on its window.
    void run(const char* command, const std::function<void(currency::FromBankListWindow&)>& act) {
        bool shown = false;
        onNextModal([&](QWidget* w) {
            auto* window = qobject_cast<currency::FromBankListWindow*>(w);
            ASSERT_NE(window, nullptr);
            shown = true;
            act(*window);
            window->reject();
        });
        form->runCommand(command);
        // This fails if the command showed no modal window at all.
        EXPECT_TRUE(shown);
    }
    // This moves the dataset's cursor, and the window works on the current row, so the next btWork
    // acts on that row. If the number is absent, it returns false with the cursor at eof.
    static bool standOn(data::Dataset& reg, int number) {
        for (reg.first(); !reg.eof(); reg.next())
            if (reg.integer("NPPFOR") == number) return true;
        return false;
    }
    std::map<std::int64_t, std::string> states(data::Register& reg) {
        std::map<std::int64_t, std::string> out;
        // A separate register reads the file, so the map shows the stored states keyed by NPPFOR.
        data::Register back(reg.path());
        back.open();
        for (back.first(); !back.eof(); back.next())
            out[back.integer("NPPFOR")] = back.text("SOOB1");
        return out;
    }

    // Members are built in declaration order: program exists before the constructor body uses it.
    // prompt comes before dm, which is built with it. form is destroyed first, before the dm and
    // prompt it refers to.
    TempDir program;
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
};

// Builds a one-row register with the EDBV02 template's structure and returns its bytes. These
// bytes go into FILECONTEXT, which the window prints from.
std::string noticeBytes(int number, const char* name) {
    data::Register p;
    // The template lookup is dereferenced, so it must find EDBV02.
    p.loadFromBytes(std::string(*core::findTemplate("EDBV02")));
    p.append();
    p.setInteger("EDNo", number);
    p.setDate("EDDate", *Date::fromYmd(2026, 12, 11));
    p.setText("Name", name);
    p.setDate("ZachDate", *Date::fromYmd(2026, 12, 11));
    p.setText("AccCur", "40702840900000000042");
    p.setValue("Summa", data::Value::floating(1500.25));
    p.setDate("LastDate", *Date::fromYmd(2026, 12, 26));
    p.post();
    return p.toBytes();
}

// Row 1 is a notice, printed twice. Row 2 is a file whose bank name climbs up folders and is saved
// under its base name.
TEST(CurFromBankWindow, ANoticeIsPrintedFromItsBlobAndAFileIsSavedUnderItsBaseName) {
    TempDir out;
    std::vector<std::string> texts;
    std::vector<Offered> offered;
    CurFromBankWiringSeams seams;
    seams.curFromBank.showReport = [&](report::Report& r) {
        // Each print gets its own PDF, numbered by how many were made so far.
        const fs::path pdf = out / ("notice" + std::to_string(texts.size()) + ".pdf");
        r.printToPdf(pdf);
        texts.push_back(report::testing::pdfText(pdf));
    };
    FromBankWindows f(seams);
    f.addRow(f.dm.dCurFromBank, 1, "EDBV02", "1", "EDBV02_1.xml",
             noticeBytes(31, "Общество \"Лютик\""));
    f.addRow(f.dm.dCurFromBank, 2, "EDKV33", "1", "..\\..\\Ведомость.xls", "ведомость");
    f.run("itCurFromBank", [&](currency::FromBankListWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Валютные документы из банка"));
        EXPECT_EQ(w.cbIndex()->currentIndex(), 0);
        // The insert button is hidden in this list.
        EXPECT_FALSE(w.button("btIns")->isVisible());
        ASSERT_TRUE(f.standOn(f.dm.dCurFromBank, 1));
        w.button("btWork")->click();
        // A second print is made (two texts below), and the state stays "2".
        w.button("btWork")->click();  // printed again, still "2"
        ASSERT_TRUE(f.standOn(f.dm.dCurFromBank, 2));
        answerSaveDialog(offered, out / "Ведомость.xls");
        w.button("btWork")->click();
        // The saved file is drawn green, the processed notice in the column's colour.
        const auto colour = [&](int row) {
            // Column 3 is the state column, as text(0, 3) shows.
            return w.model()->data(w.model()->index(row, 3), Qt::ForegroundRole).value<QColor>();
        };
        const auto text = [&](int row, int column) {
            return w.model()->data(w.model()->index(row, column), Qt::DisplayRole).toString();
        };
        // Row 2, dated the 12th, comes before row 1, dated the 11th.
        EXPECT_EQ(text(0, 0), QStringLiteral("2")) << "newest first";
        EXPECT_EQ(text(0, 3), QStringLiteral("Выгружен в файл"));
        EXPECT_EQ(colour(0), QColor(Qt::darkGreen));
        EXPECT_EQ(text(1, 3), QStringLiteral("Обработан"));
        // An invalid colour means the model gives no foreground for that cell, so the view's
        // default is used.
        EXPECT_FALSE(colour(1).isValid());
    });
    EXPECT_EQ(f.prompt.problems(), "");
    EXPECT_EQ(f.states(f.dm.dCurFromBank),
              (std::map<std::int64_t, std::string>{{1, "2"}, {2, "3"}}));
    // Only the notice row produces reports, one per click.
    ASSERT_EQ(texts.size(), 2u);
    for (const char* shown :
         {"УВЕДОМЛЕНИЕ О ПОСТУПЛЕНИИ СРЕДСТВ", "№ 31 от 11.12.2026", "Общество \"Лютик\"",
          "40702840900000000042", "1500-25", "26.12.2026"})
        EXPECT_NE(texts[0].find(shown), std::string::npos) << shown << "\n" << texts[0];
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].title, currency::kCurFromBankSaveTitle);
    // The dialog got "..\\..\\Ведомость.xls" from the row and offered "Ведомость.xls".
    EXPECT_EQ(offered[0].name, "Ведомость.xls");
    EXPECT_EQ(readFile(out / "Ведомость.xls"), "ведомость");
    // The placement is kept in the section both lists share.
    EXPECT_GT(IniFile(f.ws.layout.mainIni).readInteger("CurFromBank", "Width", 0), 0);
}

// A missing notice template: the box, nothing printed, the row keeps its state.
TEST(CurFromBankWindow, AMissingNoticeTemplateKeepsTheState) {
    int reports = 0;
    CurFromBankWiringSeams seams;
    seams.curFromBank.showReport = [&](report::Report&) { ++reports; };
    FromBankWindows f(seams);
    // The template copied by the constructor is removed before the window runs, so the print finds
    // none.
    fs::remove(f.program / currency::kCurNoticeReport);
    f.addRow(f.dm.dCurFromBank, 1, "EDBV02", "1", "n.xml", noticeBytes(1, "x"));
    f.run("itCurFromBank", [&](currency::FromBankListWindow& w) { w.button("btWork")->click(); });
    EXPECT_EQ(reports, 0);
    // Exactly one box appears, and it is the missing-template error.
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages()[0].caption, "Ошибка");
    EXPECT_EQ(f.prompt.messages()[0].text, currency::kCurNoticeMissingText);
    EXPECT_EQ(f.states(f.dm.dCurFromBank), (std::map<std::int64_t, std::string>{{1, "1"}}));
}

// The free-form documents go through the reception's processing: a plug-in installed ("2"), a
// file saved under its base name ("3") or declined ("4"), a cleared row left alone.
TEST(FreeDocsFromBankWindow, EachKindAndChoiceSetsItsState) {
    TempDir out;
    std::vector<Offered> offered;
    FromBankWindows f;
    // The plug-in row carries the fake plug-in's bytes as its content.
    f.addRow(f.dm.dFreeDocsFromBank, 1, "PLUGIN", "1", "libspravka.so",
             readFile(lv::test::fakePluginPath()));
    f.addRow(f.dm.dFreeDocsFromBank, 2, "REESTR", "1", "../../список.txt", "список");
    f.addRow(f.dm.dFreeDocsFromBank, 3, "REESTR", "1", "отказ.txt", "нет");
    f.addRow(f.dm.dFreeDocsFromBank, 4, "REESTR", "7", "старый.txt", "");
    // This scripts Yes for the plug-in question whose text contains "libspravka.so".
    f.prompt.answer(PromptButton::Yes, "libspravka.so");
    f.run("nFreeDocsFromBank", [&](currency::FromBankListWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Документы произвольного типа из банка"));
        data::Dataset& reg = f.dm.dFreeDocsFromBank;
        ASSERT_TRUE(f.standOn(reg, 1));
        w.button("btWork")->click();
        ASSERT_TRUE(f.standOn(reg, 2));
        answerSaveDialog(offered, out / "saved.txt");
        w.button("btWork")->click();
        ASSERT_TRUE(f.standOn(reg, 3));
        // Without a path the dialog is cancelled.
        answerSaveDialog(offered, std::nullopt);
        w.button("btWork")->click();
        ASSERT_TRUE(f.standOn(reg, 4));
        w.button("btWork")->click();
    });
    EXPECT_EQ(f.prompt.problems(), "");
    EXPECT_EQ(f.states(f.dm.dFreeDocsFromBank),
              (std::map<std::int64_t, std::string>{{1, "2"}, {2, "3"}, {3, "4"}, {4, "7"}}));
    // The installed plug-in is written into the workspace's plug-in directory with the same bytes.
    EXPECT_EQ(readFile(f.ws.layout.pluginsDir / "libspravka.so"),
              readFile(lv::test::fakePluginPath()));
    EXPECT_EQ(readFile(out / "saved.txt"), "список");
    ASSERT_EQ(offered.size(), 2u);
    // "../../список.txt" was offered as "список.txt".
    EXPECT_EQ(offered[0].name, "список.txt");
    EXPECT_EQ(offered[1].name, "отказ.txt");
    // One box per processed row (beside the plug-in's question), the cleared one gives none.
    std::vector<std::string> boxes;
    // Only "Внимание" boxes with an Ok button are kept, which leaves out the plug-in's Yes
    // question.
    for (const auto& m : f.prompt.messages())
        if (m.caption == "Внимание" && m.buttons == PromptButton::Ok) boxes.push_back(m.text);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("Добавлен (заменен) модуль"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("сохранен на диске"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find("Получен отказ"), std::string::npos) << boxes[2];
}

}  // namespace
}  // namespace lv::app
