/*
 * Drives the letters window through its accessors against a temporary Doc/ folder and LVMain.ini,
 * then checks what the grid, text field, buttons and pop-up menu show and which bytes the files
 * hold. Each save or close question is queued on the ScriptedPrompt, with its expected text,
 * before the click that asks it. The later tests build core::TextDocumentReport directly and print
 * it to PDF. They search the extracted text, so line wrapping is judged by what is printed rather
 * than by layout.
 */
#include "rubdocs/letters/forms/text_to_bank_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/settings/settings.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;

// The report templates are read from the source tree, so these tests need its resources/reports
// folder.
const fs::path kTemplates = fs::path(lv::test::sourceDir()) / "resources/reports";

struct TextToBankWindow : ::testing::Test {
    TempDir tmp;
    ScriptedPrompt prompt;
    TextToBankPlaces places() const {
        // With mailbox code "0042" a letter's name is that code plus a four-digit number and .m07,
        // e.g. 00420001.m07; the work date becomes the date of a new letter's row.
        return {{tmp / "Doc", tmp / "LVMain.ini", "0042"}, kTemplates, *Date::fromYmd(2026, 3, 2)};
    }
    // Doc/ has to exist before the form's editor reads the list.
    void SetUp() override { fs::create_directory(tmp / "Doc"); }
    fs::path doc(const std::string& name) const { return tmp / "Doc" / name; }
};

// Collects the visible actions in menu order; TextToBankPMenu hides the items of disabled buttons,
// so this is the menu as the user would see it.
std::vector<std::string> visibleItems(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        if (a->isVisible()) out.push_back(a->text().toStdString());
    return out;
}

TEST_F(TextToBankWindow, ListsCreatesSavesAndShowsAProtectedLetterReadOnly) {
    // Files hold Windows-1251 text with CRLF; the memo shows the same text with plain newlines and
    // no trailing break.
    writeFileAtomic(doc("00420001.m07"), fromUtf8("Первое письмо\r\nв банк\r\n", CodePage::Cp1251));
    writeFileAtomic(doc("00420002.m07"), fromUtf8("Защищено\r\n", CodePage::Cp1251));
    ::chmod(doc("00420002.m07").c_str(), 0444);
    {
        core::ConfigFile ini(tmp / "LVMain.ini");
        ini.setInteger(core::cfg::CountLetter, 9999);
        ini.save();
    }
    core::TextDocumentPrint printer;
    TTextToBankForm form(places(), prompt, printer);
    EXPECT_EQ(form.windowTitle().toStdString(), "Текстовые документы в банк");
    ASSERT_EQ(form.RxDBGrid1()->rowCount(), 2);
    EXPECT_EQ(form.RxDBGrid1()->horizontalHeaderItem(0)->text().toStdString(), "Дата");
    EXPECT_EQ(form.FileMemo()->toPlainText().toStdString(), "Первое письмо\nв банк");
    EXPECT_FALSE(form.FileMemo()->isReadOnly());
    EXPECT_FALSE(form.ViewBtn()->isEnabled());
    // Row 1 is the letter made read-only by chmod 0444, so it is coloured green.
    EXPECT_EQ(form.RxDBGrid1()->item(1, 0)->foreground().color(), QColor(0, 128, 0));

    // Changing the grid's current cell is enough to move the editor; the protected letter then
    // shows only its message, read-only, and Просмотр becomes enabled.
    form.RxDBGrid1()->setCurrentCell(1, 0);
    EXPECT_EQ(form.FileMemo()->toPlainText().toStdString(), kLetterProtectedText);
    EXPECT_TRUE(form.FileMemo()->isReadOnly());
    EXPECT_TRUE(form.ViewBtn()->isEnabled());
    EXPECT_EQ(
        visibleItems(form.TextToBankPMenu()),
        (std::vector<std::string>{"Обновить/Записать", "Создать документ", "Просмотр документа",
                                  "Удалить документ", "Печать документа", "Выход"}));
    // Просмотр reads the file itself but keeps the field read-only.
    form.ViewBtnClick();
    EXPECT_EQ(form.FileMemo()->toPlainText().toStdString(), "Защищено");
    EXPECT_TRUE(form.FileMemo()->isReadOnly());

    // A new letter: the counter stood at 9999, so 0001 would come next, but that letter exists.
    form.InsBtnClick();
    ASSERT_EQ(form.RxDBGrid1()->rowCount(), 3);
    // After the counter wraps to 0001, both 0001 and 0002 exist, so the first free number is 0003.
    EXPECT_EQ(form.editor().currentPath(), doc("00420003.m07"));
    // While a new letter is open, Ins, View, Del and Print are all off, which leaves only
    // Обновить/Записать and Выход in the menu.
    EXPECT_FALSE(form.InsBtn()->isEnabled());
    EXPECT_FALSE(form.FileMemo()->isReadOnly());
    EXPECT_EQ(visibleItems(form.TextToBankPMenu()),
              (std::vector<std::string>{"Обновить/Записать", "Выход"}));
    form.FileMemo()->setPlainText(QString::fromStdString("Просим сообщить\n\tостаток на 01.03"));
    form.resize(760, 420);
    form.show();
    EXPECT_FALSE(ui::testing::saveScreenshot(&form, "text_to_bank_new_letter").isEmpty());

    // Queued before the click, because RefreshBtnClick asks the new-letter question synchronously.
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    form.RefreshBtnClick();
    // Every \n is stored as \r\n, a final \r\n is added, and the tab is kept.
    EXPECT_EQ(readFile(doc("00420003.m07")),
              fromUtf8("Просим сообщить\r\n\tостаток на 01.03\r\n", CodePage::Cp1251));
    EXPECT_EQ(form.RxDBGrid1()->rowCount(), 3);
    EXPECT_TRUE(form.InsBtn()->isEnabled());
    // The counter holds 3, the number that InsBtnClick wrote at once.
    EXPECT_EQ(core::ConfigFile(tmp / "LVMain.ini").integer(core::cfg::CountLetter), 3);
    form.RxDBGrid1()->setCurrentCell(1, 0);
    EXPECT_FALSE(ui::testing::saveScreenshot(&form, "text_to_bank_protected").isEmpty());

    // Printing: the window's caption as the title, the text's lines in the memo.
    form.RxDBGrid1()->setCurrentCell(2, 0);
    bool preview = false;
    std::string title;
    std::size_t pages = 0;
    // Replaces the printing with a capture of the preview flag, the report's title and its
    // prepared page count.
    printer.printOut = [&](report::Report& r, bool p) {
        preview = p;
        title = r.title();
        pages = r.prepare().pages.size();
    };
    form.PrintBtnClick();
    EXPECT_TRUE(preview);  // Preview defaults to 1
    EXPECT_EQ(title, "Текстовые документы в банк");
    EXPECT_EQ(pages, 1u);

    // An edit answered "Нет" on closing leaves the file as it was.
    form.FileMemo()->setPlainText(QStringLiteral("изменено"));
    // Closing asks the changed-letter question; answered No, the window closes and the saved text
    // stays on disk.
    prompt.answer(PromptButton::No, kSaveChangedLetterQuestion);
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(readFile(doc("00420003.m07")),
              fromUtf8("Просим сообщить\r\n\tостаток на 01.03\r\n", CodePage::Cp1251));
    EXPECT_EQ(prompt.problems(), "");
}

// The printed letter: every word of a long line and of the Cyrillic lines is on the page.
TEST_F(TextToBankWindow, ALetterPrintsToPdfWithLongLinesAndCyrillic) {
    std::string longLine;
    // Forty numbered words make a line far wider than a printed line, so it has to wrap.
    for (int i = 1; i <= 40; ++i) longLine += "слово" + std::to_string(i) + " ";
    const std::string text =
        "Уважаемые коллеги!\n\n\tПросим перечислить 1 000,00 руб.\n" + longLine + "\nКонец";
    // The title is passed with blanks around it, and the report title comes back trimmed.
    const report::Report r =
        core::TextDocumentReport(kTemplates, "  Текстовые документы в банк ", text);
    EXPECT_EQ(r.title(), "Текстовые документы в банк");
    const fs::path pdf = tmp / "letter.pdf";
    r.printToPdf(pdf);
    const std::string shown = report::testing::pdfText(pdf);
    for (const char* word : {"Текстовые", "Уважаемые", "коллеги!", "Просим", "1", "000,00", "руб.",
                             "Конец", "слово1", "слово20", "слово40"}) {
        EXPECT_NE(shown.find(word), std::string::npos) << word << "\n" << shown;
    }
    // Each word of the long line whole (not cut at the page's edge).
    for (int i = 1; i <= 40; ++i) {
        const std::string w = "слово" + std::to_string(i);
        bool whole = false;
        // An occurrence followed by a digit is skipped: "слово1" found inside "слово12" is
        // followed by '2', so the search moves on until it finds a standalone "слово1".
        for (auto at = shown.find(w); at != std::string::npos && !whole; at = shown.find(w, at + 1))
            whole = at + w.size() == shown.size() ||
                    !std::isdigit(static_cast<unsigned char>(shown[at + w.size()]));
        EXPECT_TRUE(whole) << w << "\n" << shown;
    }
}

// Lines wider than the page break in the print and lose nothing: each case prints alone and every
// character of it (blanks aside) is on the page in order.
TEST_F(TextToBankWindow, WideLinesBreakWithoutLosingText) {
    std::string words;
    for (int i = 1; i <= 30; ++i) words += "слово" + std::to_string(i) + " ";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case is a wrapping edge: a word with no break point, blanks at or around the cut, an
    // empty line, and tabs with CRLF.
    const Case cases[] = {
        {"the longest word, wider than the page", std::string(180, 'W') + "КОНЕЦ"},
        {"a blank at every possible cut", words},
        {"blanks in a run at the cut", std::string(60, 'a') + std::string(40, ' ') + "хвост"},
        {"an empty line between", "Раз\n\nДва"},
        {"Cyrillic, tabs and Windows breaks", "Остаток:\t1 000,00\r\nИтого:\t\t2 000,00\r\n"},
    };
    // Strips every blank, because wrapping adds or drops spaces in the extracted text. The check
    // is then that all other characters appear in order, e.g. "Раз\n\nДва" becomes "РазДва".
    auto solid = [](const std::string& t) {
        std::string out;
        for (const char ch : t)
            if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
        return out;
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own PDF, so a failure points to one case only.
        const fs::path pdf = tmp / ("wide" + std::to_string(++n) + ".pdf");
        core::TextDocumentReport(kTemplates, "Письмо", c.text).printToPdf(pdf);
        const std::string shown = solid(report::testing::pdfText(pdf));
        EXPECT_NE(shown.find(solid(c.text)), std::string::npos) << c.what << "\n" << shown;
    }
}

}  // namespace
}  // namespace lv::rubdocs
