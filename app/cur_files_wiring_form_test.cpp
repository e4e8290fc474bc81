// The currency-control register as the program wires it: the window over CURFILES with its
// grid, colours and buttons, the type chooser over the fourteen kinds, the detail transfer of the
// packet layer; a document's dialog cancelled adds nothing.
#include "app/cur_files_wiring.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/templates.h"
#include "currency/control/cur_doc_kinds.h"
#include "currency/control/cur_files.h"
#include "currency/control/forms/rub_plat_form.h"
#include "currency/freedocs/forms/select_cur_doc_form.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::app {
namespace {

using lv::ui::testing::onNextModal;

// Test fixture holding a workspace, a data module, a start form and a scripted Prompt, with the
// register command wired onto the form.
struct CurFilesWindow {
    // The chooser is scripted unless `realChooser`: no test opens it by accident.
    explicit CurFilesWindow(currency::CurFilesSeams seams = {}, bool realChooser = false) {
        // The lambda captures `this` and reads `chosen` at call time, so a test can set f.chosen
        // after construction (as the -1 case does). The fixture must not be copied or moved.
        if (!seams.chooseKind && !realChooser)
            seams.chooseKind = [this](QWidget*) {
                ++chooserCalls;
                return chosen;
            };
        // Order matters: the data module is created, missing tables are made, and table paths are
        // assigned before the form and the command exist. The run state's WorkDate of 2026-03-05
        // is what the command passes to the window.
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireCurFiles(*form, dm, prompt, std::move(seams));
        core::RunState state;
        state.WorkDate = *Date::fromYmd(2026, 3, 5);
        form->setRunState(state);
    }
    // Rows in the four states the register holds, numbers 1..4, one attached file among them.
    void addRows() {
        // Row i gets number i+1, SOOB1 "i+1" and DATFOR March i+1. Only number 1 gets mark "1".
        // Numbers 2 to 4 get DATOT March 4, and only number 2 gets a file name. The window tests
        // below map these SOOB1 values to states and colours.
        data::OpenForScope open(dm.dCurFiles);
        const char* notes[] = {"Заявка на продажу валюты", "Контракт (договор)",
                               "Заявка на покупку валюты", "Справка о валютных операциях"};
        const char* makets[] = {"EDKV04", "EDKV33", "EDKV05", "EDKV07"};
        for (int i = 0; i < 4; ++i) {
            dm.dCurFiles.append();
            dm.dCurFiles.setInteger("NPPFOR", i + 1);
            dm.dCurFiles.setInteger("NPACH", i + 1);
            dm.dCurFiles.setText("SOOB1", std::to_string(i + 1));
            dm.dCurFiles.setText("POMETKA", i == 0 ? "1" : "");
            dm.dCurFiles.setDate("DATFOR", *Date::fromYmd(2026, 3, 1 + i));
            if (i > 0) dm.dCurFiles.setDate("DATOT", *Date::fromYmd(2026, 3, 4));
            dm.dCurFiles.setText("MAKET", makets[i]);
            dm.dCurFiles.setText("NOTE", notes[i]);
            if (i == 1) dm.dCurFiles.setText("FILENAME", "Контракт.doc");
            dm.dCurFiles.setText("FILECONTEXT", "x");
            dm.dCurFiles.post();
        }
    }
    // Runs the command with `act` on the window.
    void run(const std::function<void(currency::TfrmCurFiles&)>& act) {
        bool shown = false;
        // onNextModal takes over the window's modal run. After `act`, reject() ends exec(), so
        // runCommand returns. `shown` proves the modal was a TfrmCurFiles at all.
        onNextModal([&](QWidget* w) {
            auto* window = qobject_cast<currency::TfrmCurFiles*>(w);
            ASSERT_NE(window, nullptr);
            shown = true;
            act(*window);
            window->reject();
        });
        form->runCommand("itTextCurDoc");
        EXPECT_TRUE(shown);
    }
    int counter() const {
        // The register's number counter lives in the main ini under [Config] CurFilesNo and reads
        // 0 while no number has been drawn.
        return IniFile(ws.layout.mainIni).readInteger("Config", "CurFilesNo", 0);
    }

    std::optional<int> chosen;  // what the scripted chooser answers
    int chooserCalls = 0;
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
};

TEST(CurFilesWindow, ShowsTheRegisterNewestFirstWithItsColoursAndButtons) {
    CurFilesWindow f;
    f.addRows();
    ASSERT_TRUE(f.form->commandBuilt("itTextCurDoc"));
    f.run([&](currency::TfrmCurFiles& w) {
        EXPECT_EQ(w.windowTitle(), "Произвольные валютные документы");
        std::vector<std::string> titles;
        for (int c = 0; c < w.model()->columnCount(); ++c)
            titles.push_back(w.model()->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{" ", "N док.", "Создан", "Отправлен",
                                                    "Состояние", "Файл", "Пояснение к файлу"}));
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return w.model()->data(w.model()->index(row, column), role);
        };
        // Newest number first: 4, 3, 2, 1.
        EXPECT_EQ(cell(0, 1).toString(), "4");
        EXPECT_EQ(cell(3, 1).toString(), "1");
        // Row 3 is number 1, the only row with mark "1", so its mark column shows " »» ". Row 2 is
        // number 2, unmarked, so its mark column is blank.
        EXPECT_EQ(cell(3, 0).toString(), " »» ");
        EXPECT_EQ(cell(2, 0).toString(), "");
        // States follow SOOB1: number 4 ("4") shows "Отказ" in red, "3" shows dark green, "2"
        // shows grey 0x808080, and "1" has no foreground colour at all.
        EXPECT_EQ(cell(0, 4).toString(), "Отказ");
        EXPECT_EQ(cell(0, 4, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        EXPECT_EQ(cell(1, 4, Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
        EXPECT_EQ(cell(2, 4, Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        EXPECT_FALSE(cell(3, 4, Qt::ForegroundRole).value<QColor>().isValid());
        EXPECT_EQ(cell(2, 5).toString(), "Контракт.doc");

        // The buttons from left to right after the order box.
        std::vector<std::pair<int, std::string>> buttons;
        // Toolbar buttons are ordered by their x position in window coordinates, so the check
        // covers visual order rather than creation order. The order box must sit left of the first
        // button.
        for (QToolButton* b : w.findChildren<QToolButton*>())
            buttons.emplace_back(b->mapTo(&w, QPoint()).x(), b->objectName().toStdString());
        std::sort(buttons.begin(), buttons.end());
        std::vector<std::string> names;
        for (const auto& b : buttons) names.push_back(b.second);
        EXPECT_EQ(names, (std::vector<std::string>{"btCheck", "btCopy", "btIns", "btLoadFromFile",
                                                   "btEdit", "btPrint", "btDel", "btClose"}));
        EXPECT_LT(w.cbIndex()->mapTo(&w, QPoint()).x(), buttons.front().first);

        // Ordered by creation date, newest first.
        w.cbIndex()->setCurrentIndex(1);
        // Order box index 1 switches the table index to DATFOR. Number 4 has the latest creation
        // date (March 4), so it becomes the current record.
        EXPECT_EQ(f.dm.dCurFiles.indexName(), "DATFOR");
        EXPECT_EQ(f.dm.dCurFiles.integer("NPPFOR"), 4);
        w.grab().save(QStringLiteral("/tmp/cur_files_window.png"));
        lv::ui::testing::saveScreenshot(&w, QStringLiteral("cur_files_window"));
    });
    // Closing the window closes CURFILES, and the window's geometry is written to [CurFiles] on
    // close.
    EXPECT_FALSE(f.dm.dCurFiles.isOpen());
    // The placement is kept in [CurFiles].
    EXPECT_GT(IniFile(f.ws.layout.mainIni).readInteger("CurFiles", "Width", 0), 0);
    EXPECT_EQ(f.prompt.problems(), "");
}

// The program's own chooser: the fourteen kinds, nothing chosen at first; a chosen kind whose
// dialog is not built yet says so and adds no row (the number drawn stays used); a cancelled
// chooser draws no number at all.
TEST(CurFilesWindow, TheChooserOffersTheKindsAndACancelledDialogAddsNothing) {
    // realChooser = true leaves chooseKind empty, so curFilesSeams installs the program's
    // TfrmSelectCurDoc.
    CurFilesWindow f({}, true);
    std::vector<std::string> offered;
    int shownIndex = 0;
    f.run([&](currency::TfrmCurFiles& w) {
        onNextModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<currency::TfrmSelectCurDoc*>(modal);
            ASSERT_NE(chooser, nullptr);
            for (int i = 0; i < chooser->cmbCurDocTypes()->count(); ++i)
                offered.push_back(chooser->cmbCurDocTypes()->itemText(i).toStdString());
            shownIndex = chooser->chosenIndex();
            // Cancelling the chooser must draw no number, which the counter check at 0 confirms.
            chooser->btnCancel()->click();
        });
        w.button("btIns")->click();
        EXPECT_TRUE(f.prompt.messages().empty());
        EXPECT_EQ(f.counter(), 0);

        bool rubPlatShown = false;

        onNextModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<currency::TfrmSelectCurDoc*>(modal);
            ASSERT_NE(chooser, nullptr);
            // The test expects chooser index 13 to lead to the ruble payment window. Its
            // onNextModal is registered inside the chooser's callback so it catches the dialog
            // opened after the chooser closes.
            chooser->cmbCurDocTypes()->setCurrentIndex(13);
            chooser->btnSelect()->click();
            // The ruble payment order's window, made with the data module's directories.
            onNextModal([&](QWidget* next) {
                auto* dialog = qobject_cast<currency::TfrmRubPlat*>(next);
                ASSERT_NE(dialog, nullptr);
                rubPlatShown = true;
                dialog->btCancel()->click();
            });
        });
        w.button("btIns")->click();
        EXPECT_TRUE(rubPlatShown);
        EXPECT_TRUE(f.prompt.messages().empty());
        EXPECT_TRUE(f.dm.dCurFiles.isEmpty());
        // The number is drawn before the dialog runs, so cancelling the dialog still leaves the
        // counter at 1 and adds no row.
        EXPECT_EQ(f.counter(), 1) << "the number drawn stays used";
    });
    EXPECT_EQ(offered, curChooserTexts());
    ASSERT_EQ(offered.size(), 14u);
    EXPECT_EQ(offered[3], currency::curKindByIndex(3)->chooserText);
    // -1 means the program's chooser opens with no kind selected.
    EXPECT_EQ(shownIndex, -1);
}

// The scripted chooser: OK with nothing chosen adds nothing and says nothing.
TEST(CurFilesWindow, AChooserClosedWithoutAKindAddsNothing) {
    CurFilesWindow f;
    // The scripted chooser answers -1, the same answer as OK with nothing selected.
    f.chosen = -1;
    f.run([&](currency::TfrmCurFiles& w) { w.button("btIns")->click(); });
    EXPECT_EQ(f.chooserCalls, 1);
    EXPECT_TRUE(f.prompt.messages().empty());
    data::OpenForScope open(f.dm.dCurFiles);
    EXPECT_TRUE(f.dm.dCurFiles.isEmpty());
}

// The wired transfer is the packet layer's: a detail packet in a blob reaches a data packet
// dataset and comes back; a detail that is no data packet is named in the error.
TEST(CurFilesWindow, TheDetailTransferIsThePacketLayersAndNamesAForeignDataset) {
    ScriptedPrompt prompt;
    // Seams are built without a window, so this test checks transferCurDetail directly.
    const currency::CurFilesSeams seams = curFilesSeams(prompt);
    ASSERT_TRUE(seams.transferDetail);
    data::Register owner;
    // The owner packet comes from the EDKV11 template, and its Kontra blob holds the empty
    // EDKV11KONTRA detail template.
    owner.loadFromBytes(*core::findTemplate("EDKV11"));
    owner.append();
    owner.setText("Kontra", std::string(*core::findTemplate("EDKV11KONTRA")));
    data::Register detail({}, "dContragent");
    // toDataSet = true opens the detail from the blob; the blob holds a template with no rows, so
    // the detail is empty.
    seams.transferDetail(detail, owner, "Kontra", true);
    ASSERT_TRUE(detail.isOpen());
    EXPECT_TRUE(detail.isEmpty());
    detail.append();
    detail.setText("Name", "Контрагент");
    // toDataSet = false writes the detail's rows back into the owner's Kontra blob and closes the
    // detail. Loading the blob into `back` shows that the row arrived.
    seams.transferDetail(detail, owner, "Kontra", false);
    EXPECT_FALSE(detail.isOpen());
    data::Register back;
    back.loadFromBytes(owner.text("Kontra"));
    EXPECT_EQ(back.text("Name"), "Контрагент");

    // The DBF table is never opened. The dynamic_cast alone refuses it, and the error must carry
    // the dataset name "dContragent".
    xbase::DbfTable foreign("/nonexistent/KONTRA.DBF", "dContragent");
    try {
        seams.transferDetail(foreign, owner, "Kontra", true);
        FAIL() << "a DBF table took a detail packet";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("dContragent"), std::string::npos) << e.what();
    }
}

TEST(CurFilesWindow, MarkAttachDeleteAndAPrintWithoutItsTemplate) {
    const std::filesystem::path attached =
        std::filesystem::path(lv::test::sourceDir()) / "README.md";
    currency::CurFilesSeams seams;
    // The openFile seam skips the real dialog and hands back README.md with 4 as the pair's second
    // member. The row it adds is expected to carry NOTE "Иные документы" in quotes and the file's
    // bytes.
    seams.openFile = [&](QWidget*) { return std::optional(std::pair(attached, 4)); };
    int reports = 0;
    // Counting showReport calls proves that a print lacking its template never reaches a preview.
    seams.showReport = [&](report::Report&) { ++reports; };
    CurFilesWindow f(seams);
    f.addRows();
    f.run([&](currency::TfrmCurFiles& w) {
        // The last row is number 1, in state 1 and marked: unmarked by the button.
        f.dm.dCurFiles.last();
        w.button("btCheck")->click();
        // Unmarking writes a single blank to POMETKA, not an empty string.
        EXPECT_EQ(f.dm.dCurFiles.text("POMETKA"), " ");
        // Number 3 is sent: refused.
        f.dm.dCurFiles.first();
        f.dm.dCurFiles.next();
        EXPECT_EQ(f.dm.dCurFiles.integer("NPPFOR"), 3);
        w.button("btCheck")->click();
        ASSERT_EQ(f.prompt.messages().size(), 1u);
        EXPECT_EQ(f.prompt.messages()[0].text, currency::kCurAlreadyPostedText);

        // Printing the sale order finds no template: the message, no preview.
        f.dm.dCurFiles.last();
        w.button("btPrint")->click();
        ASSERT_EQ(f.prompt.messages().size(), 2u);
        // The missing-template message names the row's NOTE with ".frf" appended.
        EXPECT_EQ(f.prompt.messages()[1].text, "Не найден отчет Заявка на продажу валюты.frf");
        EXPECT_EQ(reports, 0);

        // The attached row becomes the fifth record and is current, so the delete below targets
        // it.
        w.button("btLoadFromFile")->click();
        EXPECT_EQ(f.dm.dCurFiles.recordCount(), 5);
        EXPECT_EQ(f.dm.dCurFiles.text("NOTE"), "\"Иные документы\"");
        EXPECT_EQ(f.dm.dCurFiles.text("FILECONTEXT"), readFile(attached));

        // The queued Yes answers only the question naming README.md; a different question would
        // show up in problems().
        f.prompt.answer(PromptButton::Yes, "Удалить документ с файлом README.md");
        w.button("btDel")->click();
        EXPECT_EQ(f.dm.dCurFiles.recordCount(), 4);
    });
    EXPECT_EQ(f.prompt.problems(), "");
}

// ---- picking a file through the real open dialog

// The names the open dialog lists now (its list view over the folder shown).
QStringList curListedNames(QFileDialog* dialog) {
    // Returns an empty list if the dialog has no child named "listView". Sorting makes the
    // comparison independent of display order; Qt's case-sensitive sort places the Latin names
    // before the Cyrillic ones.
    QStringList names;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr) return names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    names.sort();
    return names;
}

// The attach dialog lists the files its filters name in either letter case (the Windows-style
// patterns "*.doc;*.rtf;*.xls;*.txt"), and a file picked there under the second filter becomes
// a supporting document; all through the keys.
TEST(CurFilesWindow, TheAttachDialogListsTheFilesOfItsFiltersInEitherCase) {
    // Seven files, each holding its own name as content. Five of them match the filters in some
    // letter case, and the .jpg and .zip files must not be listed.
    TempDir folder;
    for (const char* name : {"Договор.doc", "СПРАВКА.DOC", "price.Xls", "notes.TXT", "letter.rtf",
                             "photo.jpg", "archive.zip"})
        writeFileAtomic(folder / name, name);
    CurFilesWindow f;
    f.run([&](currency::TfrmCurFiles& w) {
        bool picked = false;
        onNextModal([&](QWidget* top) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Выберите файл с документом");
            // The name filters are checked on Qt's own dialog because only it exposes the
            // listView, fileTypeCombo and fileNameEdit children used below.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->nameFilters().size(), 4);
            EXPECT_EQ(dialog->nameFilters()[0], "Контракт (договор) (*.doc *.rtf *.xls *.txt)");
            lv::ui::testing::typeFileName(dialog, QString::fromStdString(folder.path().string()));
            const QStringList expected = {"letter.rtf", "notes.TXT", "price.Xls", "Договор.doc",
                                          "СПРАВКА.DOC"};
            QStringList listed;
            // The listing can arrive after the folder is typed, so the list is polled up to 200
            // times at 20 ms (about 4 s) before comparing.
            for (int i = 0; i < 200 && (listed = curListedNames(dialog)) != expected; ++i)
                QTest::qWait(20);
            EXPECT_EQ(listed, expected);
            // The second kind, chosen in the filter box with the keys.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            types->setFocus();
            // Key_Down moves the filter box from index 0 to index 1, the second filter.
            QTest::keyClick(types, Qt::Key_Down);
            EXPECT_EQ(types->currentIndex(), 1);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setFocus();
            lv::ui::testing::typeText(name, QStringLiteral("СПРАВКА.DOC"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)->isEnabled());
            picked = true;
            QTest::keyClick(name, Qt::Key_Return);
        });
        // Ctrl+O on the grid opens the attach dialog, so the whole path is driven by keys only.
        QTest::keyClick(w.grdPlateg(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(picked);
        ASSERT_EQ(f.dm.dCurFiles.recordCount(), 1);
        f.dm.dCurFiles.first();
        EXPECT_EQ(f.dm.dCurFiles.text("FILENAME"), "СПРАВКА.DOC");
        // A file picked under the second filter is stored with MAKET EDKV34. FILECONTEXT equals
        // the file's content, which was written as its own name.
        EXPECT_EQ(f.dm.dCurFiles.text("MAKET"), "EDKV34");
        EXPECT_EQ(f.dm.dCurFiles.text("FILECONTEXT"), "СПРАВКА.DOC");
    });
    EXPECT_EQ(f.prompt.problems(), "");
}

// Refuses the open of one path as it is for a user who may not read the file (the tests run as
// root, who reads every file whatever its permission bits).
class CurUnreadableOps : public FileOps {
  public:
    explicit CurUnreadableOps(std::string path) : path_(std::move(path)) {}
    // Only the exact path string given to the constructor fails with EACCES; every other open goes
    // to FileOps::open.
    int open(const char* path, int flags, mode_t mode) override {
        if (path == path_) {
            errno = EACCES;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }

  private:
    std::string path_;
};

// Each file picked in the dialog that is no regular file of a size the register can take is
// refused at once with its reason; nothing is added and the number drawn stays used.
TEST(CurFilesWindow, APickedFileThatIsNoRegularOneOrTooLargeIsRefusedAtOnce) {
    TempDir folder;
    const auto at = [&](const char* name) { return folder.path() / name; };
    // A FIFO with no writer would block a reader, and /dev/zero never ends. The 10 s bound below
    // shows both are refused without being read.
    ASSERT_EQ(::mkfifo(at("канал.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", at("zero.doc"));
    {
        // ftruncate makes a sparse 64 MiB file, which is above the 16 MiB register limit set
        // below, so the message reports "64,0 МБ".
        const FileDescriptor fd(::open(at("большой.doc").c_str(), O_CREAT | O_WRONLY, 0600));
        ASSERT_EQ(::ftruncate(fd.get(), off_t{64} << 20), 0);
    }
    writeFileAtomic(at("закрытый.txt"), "secret");
    CurUnreadableOps ops(at("закрытый.txt").string());
    // The override is active for the whole test, so only "закрытый.txt" reports "Permission
    // denied".
    FileOpsOverride use(ops);
    data::ScopedRegisterFileLimit limit(std::size_t{16} << 20);
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"канал.txt", "канал.txt не является обычным файлом"},
        {"zero.doc", "zero.doc не является обычным файлом"},
        {"большой.doc", "большой.doc слишком велик для реестра документов: 64,0 МБ"},
        {"закрытый.txt", "Permission denied"},
    };
    CurFilesWindow f;
    f.run([&](currency::TfrmCurFiles& w) {
        int counter = f.counter();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            onNextModal([&](QWidget* top) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                ASSERT_NE(dialog, nullptr);
                lv::ui::testing::typeFileName(dialog, QString::fromStdString(at(c.name).string()));
            });
            const auto start = std::chrono::steady_clock::now();
            QTest::keyClick(w.grdPlateg(), Qt::Key_O, Qt::ControlModifier);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            ASSERT_FALSE(f.prompt.messages().empty());
            EXPECT_NE(f.prompt.messages().back().text.find(c.message), std::string::npos)
                << f.prompt.messages().back().text;
            EXPECT_EQ(f.dm.dCurFiles.recordCount(), 0);
            // Each refusal still consumes one number, so the counter rises by exactly one per
            // case.
            EXPECT_EQ(f.counter(), ++counter) << "a failed attachment uses its number up";
        }
    });
}

// ---- printing the fourteen kinds with the shipped templates

// A packet filled with the longest value each field holds, and the texts its print must show.
struct CurLongestPacket {
    std::string bytes;
    std::vector<std::string> expected;
    int tag = 0;

    // Cyrillic words of up to six letters behind a tag of the field, cut to `width` characters
    // (a blank lands where the print wraps the line).
    std::string text(int width) {
        static const char* const words[] = {"Съешь", "ещё", "этих",  "мягких",
                                            "булок", "да",  "выпей", "чаю"};
        std::vector<std::string> chars;
        const auto addChars = [&chars](const std::string& s) {
            for (std::size_t i = 0; i < s.size();) {
                // A byte with the high bit set is taken as the start of a two-byte character. This
                // holds for ASCII and for every Cyrillic letter in these words, including "ё".
                std::size_t n = (static_cast<unsigned char>(s[i]) & 0x80) ? 2 : 1;
                chars.push_back(s.substr(i, n));
                i += n;
            }
        };
        // Each call raises `tag`, so fields get distinct prefixes Ж1, Ж2, and so on across every
        // fill of one packet.
        addChars("Ж" + std::to_string(++tag));
        for (int i = 0; static_cast<int>(chars.size()) < width; ++i)
            addChars(std::string(" ") + words[i % 8]);
        // Example: width 9 with tag 1 builds "Ж1 Съешь ещё" (12 characters). Cutting to 9 gives
        // "Ж1 Съешь " and the trailing blank becomes "я", so the value is "Ж1 Съешья".
        chars.resize(static_cast<std::size_t>(width));
        if (chars.back() == " ") chars.back() = "я";
        std::string out;
        for (const auto& c : chars) out += c;
        return out;
    }

    // Sets every string, i4, date and r8 field of the current record to its widest value. It
    // appends "name: printed text" to `expected` unless the field is in notPrinted.
    void fill(data::Register& ds, const std::set<std::string>& notPrinted) {
        static const std::set<std::string> rates = {"Kurs",  "ZachKurs",   "Percent",
                                                    "Libor", "PercentAdd", "Part"};
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const std::string name = ds.fieldDefs()[static_cast<std::size_t>(i)].name;
            const std::string type = ds.fieldTypeName(i);
            std::string shown;
            if (type == "string") {
                const int width = ds.fieldDefs()[static_cast<std::size_t>(i)].length;
                std::string v = text(width);
                // Currency fields and CurTip take "USD" rather than filler text.
                if (name.starts_with("Currency") || name == "CurTip") v = "USD";
                // MaketType keeps a value already set, which is why the constructor sets it before
                // fill. In rows where it is empty it gets filler like any other string field.
                if (name == "MaketType") v = ds.text(name).empty() ? v : ds.text(name);
                shown = v;
                // DateOf is stored as "122099" but expected on the print as "12/2099".
                if (name == "DateOf") {
                    v = "122099";
                    shown = "12/2099";
                }
                ds.setText(name, v);
            } else if (type == "i4") {
                ds.setInteger(name, 2147483647);
                shown = "2147483647";
            } else if (type == "date") {
                ds.setDate(name, *Date::fromYmd(2099, 12, 31));
                shown = "31.12.2099";
            } else if (type == "r8") {
                const bool rate = rates.count(name) > 0;
                // Rate fields take the four-decimal value; the others take the two-decimal one,
                // expected on the print with a dash before the decimals.
                ds.setValue(name, data::Value::floating(rate ? 9999.9999 : 999999999999.99));
                shown = rate ? "9999.9999" : "999999999999-99";
            } else {
                continue;  // nested tables and detail packets: filled by the caller
            }
            if (!notPrinted.count(name)) expected.push_back(name + ": " + shown);
        }
    }

    // Builds one kind's packet from its template with the top record filled. A kind with a nested
    // dataset name also gets two nested rows, and each detail packet gets two filled rows stored
    // as bytes in its blob field.
    CurLongestPacket(const currency::CurDocKind& kind, const std::set<std::string>& notPrinted) {
        data::Register packet;
        packet.loadFromBytes(*core::findTemplate(kind.packetTemplate));
        packet.append();
        packet.setText("MaketType", kind.maket);
        fill(packet, notPrinted);
        // The nested dataset is opened with its name both without and with its first character.
        if (*kind.nestedDataset != '\0') {
            data::NestedDataset rows(packet, kind.nestedDataset + 1, kind.nestedDataset);
            rows.open();
            for (int r = 0; r < 2; ++r) {
                rows.append();
                fill(rows, {});
                rows.post();
            }
        }
        for (const currency::CurDetailPacket& d : kind.details) {
            data::Register detail;
            detail.loadFromBytes(*core::findTemplate(d.detailTemplate));
            for (int r = 0; r < 2; ++r) {
                detail.append();
                fill(detail, {});
                detail.post();
            }
            packet.setText(d.blobField, detail.toBytes());
        }
        packet.post();
        bytes = packet.toBytes();
    }
};

TEST(CurFilesWindow, EachKindPrintsEveryFilledFieldWithItsShippedTemplate) {
    // Fields a kind's form leaves out: another kind's line of the shared packet, and the
    // certificate whose date is DateFrom.
    const std::map<std::string, std::set<std::string>> notPrinted = {
        {"EDKV01", {"Reason", "BankName"}},
        {"EDKV02", {"BankName"}},
        {"EDKV03", {"Reason"}},
        {"EDKV04", {"Kurs", "SumBuy", "CurrencyBuy"}},
        {"EDKV05", {"CurrencySell", "NameBankBuy", "BikBankBuy", "CorAccBankBuy"}},
        {"EDKV06", {"NameBankBuy", "BikBankBuy", "CorAccBankBuy"}},
        {"EDKV09", {"EDDate"}},
    };
    // showReport writes each print to a numbered PDF instead of showing a preview.
    std::vector<std::filesystem::path> pdfs;
    TempDir out;
    currency::CurFilesSeams seams;
    seams.showReport = [&](report::Report& r) {
        pdfs.push_back(out / ("print" + std::to_string(pdfs.size()) + ".pdf"));
        r.printToPdf(pdfs.back());
    };
    CurFilesWindow f(seams);
    std::vector<std::vector<std::string>> expected;
    {
        data::OpenForScope open(f.dm.dCurFiles);
        for (const currency::CurDocKind& kind : currency::curDocKinds()) {
            // The kind's shipped template is copied into the program folder; the print test above
            // shows that without it no preview is made.
            std::filesystem::copy_file(std::filesystem::path(lv::test::sourceDir()) /
                                           "resources/reports" / kind.printTemplate,
                                       f.ws.layout.programDir / kind.printTemplate);
            const auto skip = notPrinted.find(kind.maket);
            CurLongestPacket packet(
                kind, skip == notPrinted.end() ? std::set<std::string>{} : skip->second);
            expected.push_back(packet.expected);
            f.dm.dCurFiles.append();
            // NPPFOR is kind.index + 1, so number order follows kind order. `expected` is indexed
            // by kind.index, which matches push order only while curDocKinds lists the kinds by
            // index.
            f.dm.dCurFiles.setInteger("NPPFOR", kind.index + 1);
            f.dm.dCurFiles.setText("SOOB1", "2");
            f.dm.dCurFiles.setText("MAKET", kind.maket);
            f.dm.dCurFiles.setText("NOTE", kind.chooserText);
            f.dm.dCurFiles.setText("FILECONTEXT", packet.bytes);
            f.dm.dCurFiles.post();
        }
    }
    f.run([&](currency::TfrmCurFiles& w) {
        // Number order, newest first: the last kind comes first.
        w.cbIndex()->setCurrentIndex(0);
        // In newest-first number order, last() is number 1, the first kind. prior() then steps to
        // the next higher number, which is the next kind.
        f.dm.dCurFiles.last();
        for (const currency::CurDocKind& kind : currency::curDocKinds()) {
            SCOPED_TRACE(kind.maket);
            ASSERT_EQ(f.dm.dCurFiles.text("MAKET"), kind.maket);
            const std::size_t before = pdfs.size();
            w.button("btPrint")->click();
            ASSERT_EQ(pdfs.size(), before + 1) << f.prompt.problems();
            // The PDF text is extracted in raw UTF-8 to stdout. The extracted text and each
            // expected value are normalised the same way, so blanks where a line wraps still
            // compare equal.
            const std::string text = report::testing::oneBlankText(
                report::testing::runTool("pdftotext", {"-raw", "-enc", "UTF-8",
                                                       report::testing::qpath(pdfs.back()), "-"})
                    .out);
            ASSERT_NE(text.find(kind.maket), std::string::npos);
            for (const std::string& e : expected[static_cast<std::size_t>(kind.index)]) {
                // Only the value after "name: " is searched, since prints show values rather than
                // field names.
                const std::string value = e.substr(e.find(": ") + 2);
                EXPECT_NE(text.find(report::testing::oneBlankText(value)), std::string::npos) << e;
            }
            f.dm.dCurFiles.prior();
        }
    });
    EXPECT_EQ(f.prompt.problems(), "");
}

}  // namespace
}  // namespace lv::app
