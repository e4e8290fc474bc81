/*
 * Tests the search dialog against a real DBF partner table created in a temporary folder. SetUp
 * appends four rows and points the form at the table with two fields, and find() drives the
 * widgets as a user would, reporting whether the dialog accepted. The tests cover the starting
 * state of the controls, the backward search, the inside/at-start and case options, a modal run
 * closed by Enter and by Cancel, and the error for an unknown field. ScriptedPrompt collects what
 * the form sends, and the tests inspect it.
 */
#include "rubdocs/directories/forms/find_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/storage/table_schemas.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs {
namespace {

// The partner directory with four rows; the first and the last share a name.
class FindFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = (dir.path() / "SprKliD.DBF").string();
        xbase::DbfTable::create(path, core::fieldDefinitions(core::TableId::SprKlid));
        table.setPath(path);
        table.open();
        // Rows 1 and 4 share a name, so a backward search for it hits row 4 before row 1.
        const std::pair<const char*, const char*> rows[] = {
            {"ООО Ромашка", "7830002293"},
            {"Ромашка-Плюс", "7707083893"},
            {"ЗАО Лютик", "500100732259"},
            {"ООО Ромашка", "1234567894"},
        };
        for (const auto& [name, inn] : rows) {
            table.append();
            table.setText("NAMEPL", name);
            table.setText("INNPL", inn);
            table.post();
        }
        // Starting on row 1 makes any hit show as a move away from recNo 1.
        table.first();
        form.SearchDataSet = &table;
        form.setFields(
            {{"NAMEPL", QStringLiteral("Наименование")}, {"INNPL", QStringLiteral("ИНН")}});
    }

    // Types the text, sets the options and presses "Найти"; true when the dialog accepted.
    bool find(const QString& text, bool inside, bool caseSensitive, int field = 0) {
        // The result is reset so that an earlier accepted search cannot make a miss look like a
        // hit.
        form.setResult(QDialog::Rejected);
        form.TextEdit()->setText(text);
        form.InsideCheckBox()->setChecked(inside);
        form.RegisterCheckBox()->setChecked(caseSensitive);
        form.PoleCmbBox()->setCurrentIndex(field);
        QTest::mouseClick(form.FindBtn(), Qt::LeftButton);
        // Checks that the button is enabled again after every search, whether it hit, missed or
        // failed.
        EXPECT_TRUE(form.FindBtn()->isEnabled());
        return form.result() == QDialog::Accepted;
    }

    // Members are destroyed in reverse order: the form goes before the prompt it refers to, and
    // the table is closed before the temporary folder goes.
    TempDir dir;
    xbase::DbfTable table;
    ScriptedPrompt prompt;
    TFindForm form{prompt};
};

TEST_F(FindFormTest, ControlsAndTheirStart) {
    EXPECT_EQ(form.windowTitle(), "Поиск");
    EXPECT_FALSE(form.RegisterCheckBox()->isChecked());
    EXPECT_TRUE(form.InsideCheckBox()->isChecked());
    EXPECT_TRUE(form.FindBtn()->isDefault());
    EXPECT_EQ(form.FindBtn()->text(), "Найти");
    EXPECT_EQ(form.CancelBtn()->text(), "Отмена");
    EXPECT_EQ(form.RegisterCheckBox()->text(), "Учитывать регистр");
    EXPECT_EQ(form.InsideCheckBox()->text(), "Внутри строки");
    ASSERT_EQ(form.PoleCmbBox()->count(), 2);
    EXPECT_EQ(form.PoleCmbBox()->itemText(1), "ИНН");
    EXPECT_EQ(form.FieldNames, (std::vector<std::string>{"NAMEPL", "INNPL"}));
    EXPECT_EQ(form.fieldName(), "NAMEPL");
}

TEST_F(FindFormTest, FindsTheLastMatchingRowFirst) {
    table.first();
    ASSERT_TRUE(find(QStringLiteral("Ромашка"), true, false));
    // Rows 4 and 1 both match; the search runs from the last row backwards, so row 4 comes first.
    EXPECT_EQ(table.recNo(), 4);
    EXPECT_TRUE(prompt.messages().empty());
    // In the other field, by its digits.
    table.first();
    // "70708" lies inside "7707083893", the INN of row 2 only.
    ASSERT_TRUE(find(QStringLiteral("70708"), true, false, 1));
    EXPECT_EQ(table.recNo(), 2);
    // The caller searches again from there with the dialog's own choices.
    EXPECT_EQ(form.searchText(), "70708");
    EXPECT_EQ(form.fieldName(), "INNPL");
    EXPECT_TRUE(form.ignoreCase());
    // These are the dialog's starting options, untouched by find() here.
    EXPECT_FALSE(form.atStart());
}

TEST_F(FindFormTest, InsideTheTextOrAtItsStart) {
    table.first();
    // "Лютик" stands in the middle of "ЗАО Лютик": only found inside the text.
    EXPECT_FALSE(find(QStringLiteral("Лютик"), false, false));
    EXPECT_EQ(table.recNo(), 1) << "the dataset stays where it was";
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ларвит.Сантрекс.Велигорск");
    EXPECT_EQ(prompt.messages()[0].text, "Строка \"Лютик\" не найдена.");
    EXPECT_EQ(prompt.messages()[0].buttons, PromptButtons(PromptButton::Ok));

    // With "Внутри строки" ticked, row 3 is found.
    EXPECT_TRUE(find(QStringLiteral("Лютик"), true, false));
    EXPECT_EQ(table.recNo(), 3);
    // Only row 2's name begins with "Ромашка-", so the at-start search finds it.
    EXPECT_TRUE(find(QStringLiteral("Ромашка-"), false, false));
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_TRUE(prompt.problems().empty()) << prompt.problems();
}

TEST_F(FindFormTest, LetterCaseCountsOnlyWhenAsked) {
    // With case ignored, "ЛЮТИК" matches "Лютик" in row 3.
    EXPECT_TRUE(find(QStringLiteral("ЛЮТИК"), true, false));
    EXPECT_EQ(table.recNo(), 3);
    table.first();
    // With case counting there is no match, so the row goes back to 1 and this fresh prompt
    // records a single not-found message.
    EXPECT_FALSE(find(QStringLiteral("ЛЮТИК"), true, true));
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(prompt.messages().size(), 1u);
}

TEST_F(FindFormTest, ShownModallyItFocusesTheTextAndClosesOnTheHit) {
    // "ромашка-п" begins "Ромашка-Плюс" once case is ignored (the default); the unticked box asks
    // for a match at the start.
    form.TextEdit()->setText(QStringLiteral("ромашка-п"));
    form.InsideCheckBox()->setChecked(false);
    QString shot;
    bool textFocused = false;
    // The function runs once the next modal dialog is up: it records the focus, saves a screenshot
    // and presses Return in the text, which the default "Найти" button takes.
    lv::ui::testing::onNextModal([&](QWidget* w) {
        textFocused = form.TextEdit()->hasFocus();
        shot = lv::ui::testing::saveScreenshot(w, QStringLiteral("find_form"));
        QTest::keyClick(form.TextEdit(), Qt::Key_Return);
    });
    // Accepted because row 2 is found.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(textFocused);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(table.recNo(), 2);

    // Cancel leaves the row alone; the text and options stay for the next use.
    lv::ui::testing::onNextModal(
        [&](QWidget*) { QTest::mouseClick(form.CancelBtn(), Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(form.TextEdit()->text(), "ромашка-п");
    EXPECT_FALSE(form.InsideCheckBox()->isChecked());
}

TEST_F(FindFormTest, AnUnknownFieldShowsTheTablesError) {
    // A field name the table lacks passes the empty-name check, so the table's own error reaches
    // the prompt.
    form.setFields({{"NOSUCH", QStringLiteral("Нет такого")}});
    EXPECT_FALSE(find(QStringLiteral("x"), true, false));
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    // The error text names the unknown field.
    EXPECT_NE(prompt.messages()[0].text.find("NOSUCH"), std::string::npos);
}

}  // namespace
}  // namespace lv::rubdocs
