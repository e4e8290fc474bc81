#include "core/forms/view_query_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <array>
#include <optional>

#include "core/forms/query_doc_form.h"
#include "core/storage/table_schemas.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

using lv::ui::testing::onNextModal;

Date queryDay(int d, int m = 3) {
    return *Date::fromYmd(2026, m, d);
}

// QUERYDOC with a sent request of the 2nd and a prepared one of the 10th, and the window over it.
struct ViewFixture {
    ViewFixture() {
        xbase::DbfTable::create(path(), fieldDefinitions(TableId::QueryDoc));
        table.open();
        add(queryDay(2), queryDay(1, 2), queryDay(28, 2), 1, queryDay(3), {1, 0, 1});
        add(queryDay(10), queryDay(1, 1), queryDay(31, 1), 0, {}, {1, 1, 0});
        table.first();
        window.emplace(table, prompt, [this] { return today; });
        window->show();
        window->activateWindow();
        // The keys are the window's shortcuts: they reach it only while it is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&*window));
    }
    void add(Date made, Date from, Date to, int status, Date sent, std::array<int, 3> flags) {
        table.append();
        table.setDate("DATFOR", made);
        table.setDate("FROMDATE", from);
        table.setDate("TODATE", to);
        table.setInteger("TOBNKD", flags[0]);
        table.setInteger("FROMBNKD", flags[1]);
        table.setInteger("SPRCLI", flags[2]);
        table.setInteger("STATUS", status);
        if (!sent.isNull()) table.setDate("DATOT", sent);
        table.post();
    }
    std::string path() const { return (dir / "QueryDoc.dbf").string(); }
    QString cell(int row, int column) {
        const auto* m = window->model();
        return m->data(m->index(row, column)).toString();
    }
    // The row the grid stands on.
    int gridRow() { return window->grdQueryDoc()->currentIndex().row(); }
    void selectRow(int row) {
        window->grdQueryDoc()->setCurrentIndex(window->model()->index(row, 0));
        QApplication::processEvents();
    }
    // A key of the window's tools; the window is made active first, as the user's window is
    // (without a window manager nothing gives it back after a dialog).
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&*window));
        QTest::keyClick(window->grdQueryDoc(), static_cast<Qt::Key>(key), mods);
    }

    TempDir dir;
    xbase::DbfTable table{(dir / "QueryDoc.dbf").string()};
    ScriptedPrompt prompt;
    Date today = queryDay(15);
    std::optional<TfrmViewQuery> window;
};

TEST(ViewQueryForm, ToolsColumnsAndCalculatedTexts) {
    ViewFixture f;
    EXPECT_EQ(f.window->windowTitle(), "Запрос информации из банка");
    const std::pair<const char*, const char*> hints[] = {
        {"btRefresh", "Обновить (Ctrl + R)"}, {"btIns", "Добавить (Ins)"},
        {"btEdit", "Редактировать (F4)"},     {"btDel", "Удалить (Del)"},
        {"btClose", "Выход (Alt+F4)"},
    };
    for (const auto& [name, hint] : hints) {
        ASSERT_NE(f.window->button(name), nullptr) << name;
        EXPECT_EQ(f.window->button(name)->toolTip(), hint) << name;
    }
    const auto* m = f.window->model();
    const char* titles[] = {"Отправлен",       "Сформирован",    "с",     "по", "Док-ты в банк",
                            "Док-ты из банка", "Спр-к клиентов", "Статус"};
    ASSERT_EQ(m->columnCount(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
    ASSERT_EQ(m->rowCount(), 2);
    const char* sent[] = {"03.03.2026", "02.03.2026", "01.02.2026", "28.02.2026",
                          "Да",         "Нет",        "Да",         "Отправлен"};
    const char* prepared[] = {"",   "10.03.2026", "01.01.2026", "31.01.2026",
                              "Да", "Да",         "Нет",        "Подготовлен"};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(f.cell(0, c).trimmed(), sent[c]) << c;
        EXPECT_EQ(f.cell(1, c).trimmed(), prepared[c]) << c;
    }
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&*f.window, "view_query_form").isEmpty());
}

// Ins opens the dialog on today with everything asked for; a reversed period is refused inside
// it, the focus back on the first day; the corrected one is added and becomes the current row.
TEST(ViewQueryForm, InsAddsARequestAndTheDialogRefusesAReversedPeriod) {
    ViewFixture f;
    // Yesterday's prepared request blocks a new one: sent first.
    f.table.last();
    f.table.edit();
    f.table.setInteger("STATUS", 1);
    f.table.setDate("DATOT", queryDay(11));
    f.table.post();
    f.window->btRefreshClick();

    bool shown = false;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmQueryDoc*>(w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_EQ(dlg->windowTitle(), "Запрос архива документов");
        EXPECT_EQ(dlg->BeginDateEdit()->text(), "15.03.2026");
        EXPECT_EQ(dlg->EndDateEdit()->text(), "15.03.2026");
        for (QCheckBox* c : {dlg->cbDocInBank(), dlg->cbDocFromBank(), dlg->cbSprClient()})
            EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
        EXPECT_EQ(dlg->CancelBtn()->text(), "Отмена");
        dlg->BeginDateEdit()->setDate(lv::ui::toQDate(queryDay(20, 2)));
        dlg->EndDateEdit()->setDate(lv::ui::toQDate(queryDay(10, 2)));
        dlg->EndDateEdit()->setFocus();
        dlg->OKBtn()->click();
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(f.prompt.messages().size(), 1U);
        EXPECT_EQ(f.prompt.messages()[0].text, kReversedPeriodText);
        EXPECT_EQ(QApplication::focusWidget(), dlg->BeginDateEdit());
        EXPECT_FALSE(lv::ui::testing::saveScreenshot(dlg, "query_doc_form").isEmpty());
        dlg->BeginDateEdit()->setDate(lv::ui::toQDate(queryDay(1, 2)));
        dlg->cbSprClient()->setChecked(false);
        dlg->OKBtn()->click();
    });
    f.press(Qt::Key_Insert);
    ASSERT_TRUE(shown);
    EXPECT_EQ(f.prompt.messages().size(), 1U);
    QApplication::processEvents();
    ASSERT_EQ(f.window->model()->rowCount(), 3);
    EXPECT_EQ(f.gridRow(), 2);
    EXPECT_EQ(f.cell(2, 1).trimmed(), "15.03.2026");
    EXPECT_EQ(f.cell(2, 2).trimmed(), "01.02.2026");
    EXPECT_EQ(f.cell(2, 3).trimmed(), "10.02.2026");
    EXPECT_EQ(f.cell(2, 6).trimmed(), "Нет");
    EXPECT_EQ(f.cell(2, 7).trimmed(), "Подготовлен");

    // A second one today: the dialog, then the refusal; "Отмена" adds nothing and says nothing.
    bool again = false;
    onNextModal([&](QWidget* w) {
        again = true;
        qobject_cast<TfrmQueryDoc*>(w)->OKBtn()->click();
    });
    f.window->button("btIns")->click();
    EXPECT_TRUE(again);
    ASSERT_EQ(f.prompt.messages().size(), 2U);
    EXPECT_EQ(f.prompt.messages()[1].text, kOneRequestPerDayText);
    bool cancelled = false;
    onNextModal([&](QWidget* w) {
        cancelled = true;
        qobject_cast<TfrmQueryDoc*>(w)->CancelBtn()->click();
    });
    f.today = queryDay(16);
    f.press(Qt::Key_Insert);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(f.prompt.messages().size(), 2U);
    EXPECT_EQ(f.window->model()->rowCount(), 3);
    EXPECT_EQ(f.prompt.problems(), "");
}

// "Редактировать" on the prepared request shows its values and writes them back; on a sent one it
// opens nothing. Del on a sent one asks, then refuses; on a prepared one it deletes.
TEST(ViewQueryForm, EditAndDeleteKeepTheSentRequest) {
    ViewFixture f;
    f.selectRow(0);
    const std::string before = readFile(f.path());
    f.window->button("btEdit")->click();  // no dialog: a modal one would block here
    EXPECT_EQ(readFile(f.path()), before);
    f.prompt.answer(PromptButton::Yes, "Удалить запрос  от 02.03.2026");
    f.press(Qt::Key_Delete);
    ASSERT_EQ(f.prompt.messages().size(), 2U);
    EXPECT_EQ(f.prompt.messages()[1].caption, "Удаление запроса");
    EXPECT_EQ(readFile(f.path()), before);

    f.selectRow(1);
    ASSERT_EQ(f.table.date("DATFOR"), queryDay(10));
    bool shown = false;
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfrmQueryDoc*>(w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_EQ(dlg->BeginDateEdit()->text(), "01.01.2026");
        EXPECT_EQ(dlg->EndDateEdit()->text(), "31.01.2026");
        EXPECT_TRUE(dlg->cbDocFromBank()->isChecked());
        EXPECT_FALSE(dlg->cbSprClient()->isChecked());
        dlg->cbSprClient()->setChecked(true);
        dlg->EndDateEdit()->setDate(lv::ui::toQDate(queryDay(15, 1)));
        dlg->OKBtn()->click();
    });
    f.window->button("btEdit")->click();
    ASSERT_TRUE(shown);
    QApplication::processEvents();
    EXPECT_EQ(f.cell(1, 3).trimmed(), "15.01.2026");
    EXPECT_EQ(f.cell(1, 6).trimmed(), "Да");

    f.prompt.answer(PromptButton::Yes, "10.03.2026");
    f.window->button("btDel")->click();
    xbase::DbfTable reader(f.path());
    reader.open();
    EXPECT_EQ(reader.date("DATFOR"), queryDay(2));
    reader.next();
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(f.prompt.problems(), "");
}

// Ctrl+R reads what another program wrote and stays on the row it was on.
TEST(ViewQueryForm, RefreshKeepsTheCurrentRow) {
    ViewFixture f;
    f.selectRow(1);
    {
        xbase::DbfTable other(f.path());
        other.open();
        other.first();
        other.edit();
        other.setInteger("SPRCLI", 0);
        other.post();
        other.last();
        other.edit();
        other.setInteger("STATUS", 1);
        other.setDate("DATOT", queryDay(12));
        other.post();
    }
    f.press(Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(f.gridRow(), 1);
    EXPECT_EQ(f.table.date("DATFOR"), queryDay(10));
    EXPECT_EQ(f.cell(0, 6).trimmed(), "Нет");
    EXPECT_EQ(f.cell(1, 0).trimmed(), "12.03.2026");
    EXPECT_EQ(f.cell(1, 7).trimmed(), "Отправлен");
    EXPECT_TRUE(f.prompt.messages().empty());
}

}  // namespace
}  // namespace lv::core
