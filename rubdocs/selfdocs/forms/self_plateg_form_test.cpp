// The own-documents book's list on a demo workspace with a scripted editor in place of the
// book's editor: new, edit and copy open it on the right row and keep or drop the row by its
// answer; deleting asks; searching again asks to start over; the settings decide between single
// and several selected rows, and printing previews one row or prints each selected row with the
// print settings asked once. A book document prints on the payment order form.
#include "rubdocs/selfdocs/forms/self_plateg_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>

#include "core/documents/sample_order_test_util.h"
#include "core/storage/table_maintenance.h"
#include "core/text/amount_words.h"
#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/selfdocs/self_doc_book.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;
using lv::ui::testing::saveScreenshot;

Date bookDay() {
    return *Date::fromYmd(2026, 3, 5);
}

// What the book's editor was asked to do, and what its user does.
struct ScriptedBookEditor {
    std::vector<std::string> calls;  // "new", "row", "copy": each with the book's state and NPP
    // The user's part at exec: the default cancels.
    std::function<int(data::Dataset&)> user;

    void attach(TfrmSPlateg& list) {
        data::Dataset* book = &list.table();
        auto note = [this](const char* what) {
            return [this, what](data::Dataset& b) {
                const char* state = b.state() == data::DatasetState::Insert ? "insert"
                                    : b.state() == data::DatasetState::Edit ? "edit"
                                                                            : "browse";
                calls.push_back(std::string(what) + ' ' + state + ' ' + trimmed(b.text("NPP")));
            };
        };
        list.editor.fillForNew = note("new");
        list.editor.fillFromRow = note("row");
        list.editor.fillForCopy = note("copy");
        list.editor.exec = [this, book] { return user ? user(*book) : int(QDialog::Rejected); };
    }
    // The user saves the document with these texts.
    static std::function<int(data::Dataset&)> saves(
        std::vector<std::pair<std::string, std::string>> fields) {
        return [fields](data::Dataset& b) {
            for (const auto& [f, v] : fields) b.setText(f, v);
            b.post();
            return int(QDialog::Accepted);
        };
    }
};

class BookWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "data", dm, layout));
        testing::copyShippedReports(layout.programDir);
        core::CreateIndexTags(dm.DSDok, true);
    }
    void TearDown() override { EXPECT_EQ(prompt.problems(), ""); }

    void addRow(std::int64_t npp, const std::string& payee, Date date = bookDay(),
                std::int64_t kopecks = 100) {
        testing::DocWorkspace::appendRow(dm.DSDok, [&](data::Dataset& b) {
            b.setInteger("NPP", npp);
            b.setDate("DATFOR", date);
            b.setMoney("SUMDOK", Money::fromKopecks(kopecks));
            b.setText("PLAT1", "ООО \"Ромашка\"");
            b.setText("POL1", payee);
        });
    }
    SPlategConfig config(bool multiSelect = false) const {
        SPlategConfig c;
        c.workDate = bookDay();
        c.multiSelect = multiSelect;
        return c;
    }
    static void show(TfrmSPlateg& list) {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    static QString cell(TfrmSPlateg& list, int row, int column) {
        static_cast<void>(QTest::qWaitFor([&] { return list.model()->rowCount() > row; }, 2000));
        return list.model()->data(list.model()->index(row, column)).toString();
    }
    // The NPP of every row in the book's order.
    static std::vector<std::int64_t> numbers(xbase::DbfTable& book) {
        std::vector<std::int64_t> out;
        const auto here = book.isEmpty() ? data::kNoBookmark : book.bookmark();
        for (book.first(); !book.eof(); book.next()) out.push_back(book.integer("NPP"));
        if (here != data::kNoBookmark) book.gotoBookmark(here);
        return out;
    }
    static void gotoNumber(xbase::DbfTable& book, std::int64_t npp) {
        for (book.first(); !book.eof(); book.next())
            if (book.integer("NPP") == npp) return;
        ADD_FAILURE() << "no document " << npp;
    }

    TempDir tmp;
    core::DirectoryLayout layout;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

TEST_F(BookWindow, NewEditAndCopyOpenTheEditorAndKeepTheRowOnlyWhenItSaves) {
    TfrmSPlateg list(dm, prompt, nullptr, config());
    ScriptedBookEditor ed;
    ed.attach(list);
    show(list);
    xbase::DbfTable& book = list.table();
    QWidget* grid = list.grdPlateg();
    EXPECT_EQ(list.windowTitle(), "Документы в банк (в произвольной форме)");

    // Copy on an empty book is New; cancelled, nothing is left.
    QTest::keyClick(grid, Qt::Key_F4, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_TRUE(book.isEmpty());
    EXPECT_FALSE(book.isEditing());

    ed.user = ScriptedBookEditor::saves({{"NPP", "7"}, {"POL1", "АО \"Лютик\""}});
    QTest::keyClick(grid, Qt::Key_Insert);
    ed.user = ScriptedBookEditor::saves({{"NPP", "8"}, {"POL1", "ИП Смирнов"}});
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(numbers(book), (std::vector<std::int64_t>{7, 8}));

    // The copy of 7 is numbered 8 although 8 is in the book; cancelled, it goes again.
    gotoNumber(book, 7);
    ed.user = {};
    QTest::keyClick(grid, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(numbers(book), (std::vector<std::int64_t>{7, 8}));
    EXPECT_FALSE(book.isEditing());
    gotoNumber(book, 7);
    ed.user = ScriptedBookEditor::saves({});
    QTest::keyClick(grid, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(numbers(book), (std::vector<std::int64_t>{7, 8, 8}));
    EXPECT_EQ(book.text("POL1"), "АО \"Лютик\"");

    // Edit: a cancelled edit leaves the row as it was, a saved one keeps the change. Shift+F4
    // does not edit.
    gotoNumber(book, 7);
    ed.user = [](data::Dataset& b) {
        b.setText("POL1", "Отменено");
        return int(QDialog::Rejected);
    };
    QTest::keyClick(grid, Qt::Key_F4);
    QTest::keyClick(grid, Qt::Key_F4, Qt::ShiftModifier);
    gotoNumber(book, 7);
    EXPECT_EQ(book.text("POL1"), "АО \"Лютик\"");
    ed.user = ScriptedBookEditor::saves({{"POL1", "АО \"Лютик и партнёры\""}});
    QTest::keyClick(grid, Qt::Key_F4);
    EXPECT_EQ(book.text("POL1"), "АО \"Лютик и партнёры\"");
    EXPECT_EQ(cell(list, 0, 4), "АО \"Лютик и партнёры\"");

    const std::vector<std::string> calls = {
        "new insert ", "new insert ", "new insert ", "new insert ",
        "copy edit 8", "copy edit 8", "row edit 7",  "row edit 7",
    };
    EXPECT_EQ(ed.calls, calls);

    // Right after a save the rows are read again; the editor opened next still has them drawn
    // behind it, although the book is then in editing.
    ed.user = ScriptedBookEditor::saves({{"NPP", "9"}, {"POL1", "ООО \"Ромашка\""}});
    QTest::keyClick(grid, Qt::Key_Insert);
    gotoNumber(book, 8);
    QString behind;
    ed.user = [&](data::Dataset&) {
        behind = list.model()->data(list.model()->index(0, 4)).toString();
        return int(QDialog::Rejected);
    };
    QTest::keyClick(grid, Qt::Key_F4);
    EXPECT_FALSE(behind.isEmpty());
}

// The editor's save that the table refuses: the error is shown, the new row or the copy goes,
// and the book is left out of editing.
TEST_F(BookWindow, ASaveTheTableRefusesIsShownAndLeavesNoRow) {
    addRow(3, "АО \"Лютик\"");
    TfrmSPlateg list(dm, prompt, nullptr, config());
    ScriptedBookEditor ed;
    ed.attach(list);
    show(list);
    xbase::DbfTable& book = list.table();
    ed.user = [](data::Dataset&) -> int { throw Error("Ошибка при записи данных SelfDok.dbf"); };
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Insert, Qt::NoModifier}, std::pair{Qt::Key_F4, Qt::ControlModifier}}) {
        QTest::keyClick(list.grdPlateg(), key, mods);
        ASSERT_FALSE(prompt.messages().empty());
        EXPECT_EQ(prompt.messages().back().text, "Ошибка при записи данных SelfDok.dbf");
        EXPECT_FALSE(book.isEditing());
        EXPECT_EQ(numbers(book), (std::vector<std::int64_t>{3}));
    }
    EXPECT_EQ(prompt.messages().size(), 2u);
}

TEST_F(BookWindow, WithoutAnEditorEachCommandSaysSoAndChangesNothing) {
    addRow(3, "АО \"Лютик\"");
    TfrmSPlateg list(dm, prompt, nullptr, config());
    show(list);
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Insert, Qt::NoModifier}, std::pair{Qt::Key_F4, Qt::NoModifier},
          std::pair{Qt::Key_F4, Qt::ControlModifier}})
        QTest::keyClick(list.grdPlateg(), key, mods);
    ASSERT_EQ(prompt.messages().size(), 3u);
    for (const auto& m : prompt.messages()) EXPECT_EQ(m.text, kSelfEditorMissingText);
    EXPECT_EQ(numbers(list.table()), (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(list.table().isEditing());
}

TEST_F(BookWindow, DeleteAsksWithTheNumberAndDate) {
    addRow(12, "АО \"Лютик\"", *Date::fromYmd(2007, 2, 1));
    TfrmSPlateg list(dm, prompt, nullptr, config());
    show(list);
    prompt.answer(PromptButton::No);
    QTest::keyClick(list.grdPlateg(), Qt::Key_Delete);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Внимание");
    EXPECT_EQ(prompt.messages()[0].text, "Удалить платежку N 12 от 01.02.2007");
    EXPECT_FALSE(list.table().isEmpty());
    prompt.answer(PromptButton::Yes, "Удалить платежку N 12 от 01.02.2007");
    QTest::keyClick(list.grdPlateg(), Qt::Key_Delete);
    EXPECT_TRUE(list.table().isEmpty());
    // An empty book asks nothing.
    QTest::keyClick(list.grdPlateg(), Qt::Key_Delete);
    EXPECT_EQ(prompt.messages().size(), 2u);
}

// Finding with the shared dialog, then searching again backwards: nothing more asks to start
// over, and No disables searching again and gives the focus to the search button; a text that is
// nowhere any more ends it too.
TEST_F(BookWindow, SearchingAgainAsksToStartOverAndNoDisablesIt) {
    addRow(1, "Альфа");
    addRow(2, "Бета");
    addRow(3, "Альфа-2");
    TFindForm findForm(prompt);
    TfrmSPlateg list(dm, prompt, &findForm, config());
    show(list);
    xbase::DbfTable& book = list.table();
    QToolButton* again = list.button("btFindAgain");
    EXPECT_FALSE(again->isEnabled());

    auto find = [&](const QString& text) {
        onNextModal([&findForm, text](QWidget*) {
            EXPECT_EQ(findForm.PoleCmbBox()->count(), 5);
            findForm.PoleCmbBox()->setCurrentIndex(3);  // "Получатель"
            findForm.TextEdit()->setText(text);
            QTest::mouseClick(findForm.FindBtn(), Qt::LeftButton);
        });
        QTest::keyClick(list.grdPlateg(), Qt::Key_F3, Qt::ControlModifier);
    };
    find(QStringLiteral("Альфа"));
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(book.integer("NPP"), 3);  // from the last row backwards
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);
    EXPECT_EQ(book.integer("NPP"), 1);
    prompt.answer(PromptButton::No, "Строка Альфа не найдена. Продолжить поиск с начала?");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);
    EXPECT_FALSE(again->isEnabled());
    EXPECT_EQ(list.focusWidget(), list.button("btFind"));
    // F3 does nothing now.
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);

    // Yes starts over from the last row.
    find(QStringLiteral("Альфа"));
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);
    prompt.answer(PromptButton::Yes, "Продолжить поиск с начала?");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(book.integer("NPP"), 3);

    // The row found goes; starting over finds nothing either.
    find(QStringLiteral("Бета"));
    EXPECT_EQ(book.integer("NPP"), 2);
    prompt.answer(PromptButton::Yes, "Удалить платежку N 2");
    QTest::keyClick(list.grdPlateg(), Qt::Key_Delete);
    prompt.answer(PromptButton::Yes, "Строка Бета не найдена. Продолжить поиск с начала?");
    QTest::keyClick(list.grdPlateg(), Qt::Key_F3);
    EXPECT_EQ(prompt.messages().back().text, "Строка Бета не найдена.");
    EXPECT_EQ(prompt.messages().back().caption, "Сообщение");
    EXPECT_FALSE(again->isEnabled());
}

TEST_F(BookWindow, TheOrderBoxTitlesAndPopUpMenu) {
    addRow(2, "Бета", bookDay(), 300);
    addRow(1, "Альфа", bookDay(), 500);
    TfrmSPlateg list(dm, prompt, nullptr, config());
    show(list);
    xbase::DbfTable& book = list.table();

    QStringList items;
    for (int i = 0; i < list.cbIndex()->count(); ++i) items << list.cbIndex()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Номер документа", "Дата документа", "Сумма документа",
                                  "Платильщик", "Получатель"}));
    EXPECT_EQ(book.indexName(), "NPP");
    const std::pair<int, const char*> orders[] = {{2, "SUMDOK"}, {4, "POL1"}, {0, "NPP"}};
    for (const auto& [item, tag] : orders) {
        list.cbIndex()->setCurrentIndex(item);
        emit list.cbIndex()->activated(item);
        EXPECT_EQ(book.indexName(), tag);
    }
    // The title of the payee sorts and the box follows.
    QHeaderView* header = list.grdPlateg()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    EXPECT_EQ(list.cbIndex()->currentIndex(), 4);
    EXPECT_EQ(cell(list, 0, 4), "Альфа");
    EXPECT_EQ(cell(list, 0, 3), "ООО \"Ромашка\"");

    // The pop-up menu: searching again is offered but disabled until a search found a row.
    emit list.grdPlateg()->customContextMenuRequested(QPoint(5, 5));
    QStringList texts;
    QString disabled;
    for (QAction* a : list.PlategPopMenu()->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (!a->isSeparator() && !a->isEnabled()) disabled += a->text();
    }
    list.PlategPopMenu()->close();
    EXPECT_EQ(texts, (QStringList{"Копировать документ", "Добавить новый", "Редактировать документ",
                                  "-", "Удалить документ", "-", "Найти", "Найти далее", "-",
                                  "Печать", "-", "Закрыть окно"}));
    EXPECT_EQ(disabled, "Найти далее");
    const std::pair<const char*, const char*> hints[] = {
        {"btIns", "Добавить (Ins)"},
        {"btEdit", "Редактировать (F4)"},
        {"CopyPltBtn", "Копировать (Ctrl+F4)"},
        {"btDel", "Удалить (Del)"},
        {"btFind", "Поиск (Ctrl+F3)"},
        {"btFindAgain", "Продолжить поиск (F3)"},
        {"btPrint", "Печать (F5)"},
        {"btClose", "Выход (Alt+F4)"},
    };
    for (const auto& [name, hint] : hints) EXPECT_EQ(list.button(name)->toolTip(), hint) << name;

    saveScreenshot(&list, QStringLiteral("self_plateg_list"));
    EXPECT_TRUE(list.grab().save(QStringLiteral("/tmp/selflist_book.png")));
}

// MultiSelect 0 keeps one selected row, so F5 previews it; with MultiSelect 1 three selected rows
// are printed each, the print settings asked for the first only, Cancel there stopping; the
// current row comes back and the selection is cleared.
TEST_F(BookWindow, SelectionByTheSettingsAndPrintingOneOrSeveralRows) {
    for (int npp = 1; npp <= 4; ++npp) addRow(npp, "Получатель " + std::to_string(npp));
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "MultiSelect 1" : "MultiSelect 0");
        TfrmSPlateg list(dm, prompt, nullptr, config(multi));
        show(list);
        auto* grid = list.grdPlateg();
        static_cast<void>(QTest::qWaitFor([&] { return list.model()->rowCount() == 4; }, 2000));
        auto rowPoint = [grid](int row) {
            return grid->visualRect(grid->model()->index(row, 0)).center();
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowPoint(0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(3));
        const auto selected = grid->selectionModel()->selectedRows().size();
        EXPECT_EQ(selected, multi ? 3 : 1);
        const std::int64_t current = list.table().integer("NPP");

        std::vector<std::string> shown;
        list.showReport = [&](report::Report&, bool print) {
            shown.push_back(std::string(print ? "print " : "preview ") +
                            trimmed(list.table().text("NPP")));
        };
        std::vector<std::string> printed;
        bool cancelFirst = false;
        list.printReport = [&](report::Report&, bool ask) {
            printed.push_back((ask ? "ask " : "") + trimmed(list.table().text("NPP")));
            return !(ask && cancelFirst);
        };
        QTest::keyClick(grid, Qt::Key_F5);
        if (!multi) {
            EXPECT_EQ(shown, (std::vector<std::string>{"preview " + std::to_string(current)}));
            EXPECT_TRUE(printed.empty());
            continue;
        }
        EXPECT_TRUE(shown.empty());
        ASSERT_EQ(printed.size(), 3u);
        EXPECT_EQ(printed[0].rfind("ask ", 0), 0u);
        EXPECT_EQ(printed[1].find("ask"), std::string::npos);
        EXPECT_EQ(printed[2].find("ask"), std::string::npos);
        EXPECT_EQ(list.table().integer("NPP"), current);
        EXPECT_TRUE(grid->selectionModel()->selectedRows().size() <= 1);

        // Cancel in the print dialog of the first row prints nothing more.
        for (int row : {0, 1, 2})
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(row));
        printed.clear();
        cancelFirst = true;
        QTest::keyClick(grid, Qt::Key_F5);
        EXPECT_EQ(printed.size(), 1u);
    }
}

// The words of each text object of the printed page that lie inside its box, blanks dropped.
std::map<std::string, std::string> selfWordsInCells(const report::PreparedReport& prepared,
                                                    const fs::path& pdf, std::string* stray) {
    const auto words = report::testing::pdfWords(pdf, 1);
    std::vector<bool> placed(words.size());
    std::map<std::string, std::string> out;
    for (const auto& item : prepared.pages[0].items) {
        if (item.kind != report::ObjectKind::Text || item.text.empty()) continue;
        std::string& in = out[item.name];
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto& w = words[i];
            const double cx = (w.x1 + w.x2) / 2, cy = (w.y1 + w.y2) / 2;
            if (cx > item.x && cx < item.x + item.w && cy > item.y && cy < item.y + item.h) {
                in += w.text;
                placed[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!placed[i]) *stray += words[i].text + ' ';
    return out;
}

std::string selfNoBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t') out += c;
    return out;
}

TEST_F(BookWindow, ABookDocumentPrintsOnThePaymentOrderForm) {
    testing::DocWorkspace::appendRow(dm.DSDok, [](data::Dataset& b) {
        b.setInteger("NPP", 123);
        b.setDate("DATFOR", bookDay());
        b.setDate("SROKPL", *Date::fromYmd(2026, 3, 10));
        b.setMoney("SUMDOK", Money::fromKopecks(150050));
        const std::pair<const char*, const char*> texts[] = {
            {"KODPL", "003"},
            {"OCHPL", "5"},
            {"INFO1", "Оплата по счету № 15 от 01.03.2026 за канцелярские товары"},
            {"INFO4", "НДС не предусмотрен."},
        };
        for (const auto& [f, v] : texts) b.setText(f, v);
        for (const auto& [f, v] : core::testing::kSampleParties) b.setText(f, v);
    });
    SPlategConfig c = config();
    c.showSrokPlt = true;
    TfrmSPlateg list(dm, prompt, nullptr, c);
    show(list);
    const fs::path pdf = tmp.path() / "book_order.pdf";
    std::optional<report::PreparedReport> prepared;
    list.showReport = [&](report::Report& r, bool print) {
        EXPECT_FALSE(print);
        EXPECT_EQ(r.title(), "Платежное поручение");
        prepared = r.prepare();
        report::writePdf(*prepared, pdf);
    };
    QTest::keyClick(list.grdPlateg(), Qt::Key_F5);
    ASSERT_TRUE(prepared.has_value()) << prompt.problems();
    ASSERT_EQ(prepared->pageCount(), 1);

    std::map<std::string, std::string> expected = {
        {"3", "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № 123"},
        {"4", "05.03.2026"},
        {"5", "электронно"},
        {"6", core::RubToStr(Money::fromKopecks(150050))},
        {"7", "1500-50"},
        {"19", "10.03.2026"},
        {"21", "5"},
        {"24", "Оплата по счету № 15 от 01.03.2026 за канцелярские товары\nНДС не предусмотрен."},
    };
    expected.insert(core::testing::samplePartiesPrinted().begin(),
                    core::testing::samplePartiesPrinted().end());
    std::map<std::string, std::string> texts;
    for (const auto& item : prepared->pages[0].items)
        if (item.kind == report::ObjectKind::Text) texts[item.name] = item.text;
    std::string stray;
    const auto inCells = selfWordsInCells(*prepared, pdf, &stray);
    for (const auto& [name, want] : expected) {
        EXPECT_EQ(texts[name], want) << "field " << name;
        const auto it = inCells.find(name);
        EXPECT_EQ(it == inCells.end() ? "" : it->second, selfNoBlanks(want)) << "field " << name;
    }
    // The fields only documents to the bank have are empty: the bank's dates, the document kind.
    for (const char* name : {"62", "71", "18"}) EXPECT_EQ(texts[name], "") << name;
    EXPECT_EQ(stray, "");
    EXPECT_NE(report::testing::pdfText(pdf).find("Одна тысяча пятьсот рублей 50 копеек"),
              std::string::npos);
    EXPECT_TRUE(
        report::renderPage(*prepared, 0, 100).save(QStringLiteral("/tmp/selflist_order.png")));
}

}  // namespace
}  // namespace lv::rubdocs
