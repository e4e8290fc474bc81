/*
 * Tests TPriemForm only through its SessionSummary calls and its accessors. The first test fills
 * the send list from file names, marks one file as failed, and appends three received rows whose
 * buttons gain actions later. The second test checks the placeholder row for empty lists, and that
 * a long list grows its panel and scrolls. The third drives the modal connect question and the
 * final view from zero-delay timers, because those calls wait for the operator.
 */
#include "exchange/forms/priem_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "platform/ui/gauge.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::exchange {
namespace {

// Converts the label's text to a UTF-8 std::string, so the expectations can compare it with the
// UTF-8 literals below.
std::string text(const QLabel* l) {
    return l->text().toStdString();
}

// The rows of a session that sent its files and received three: their places, labels, colours
// and the buttons' actions, and a picture of the window.
TEST(PriemForm, SentAndReceivedRows) {
    TPriemForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), kPriemFormCaption);
    // Each label is picked from its file's name, as the expectations below show; only the text
    // document's label repeats the name itself.
    form.fillToSend({"/w/Pered/00010000.MSN", "/w/Pered/00011401.z01", "/w/Pered/0001ab12.m07",
                     "/w/Pered/00010003.M70", "/w/Pered/00011401.m11"});
    EXPECT_EQ(text(form.PeredRxLbl()), "Файлов для передачи: 5");
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 1)), "Идентификационный файл");
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 2)), "Файл с платежками");
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 3)), "Текстовый документ 0001ab12.m07");
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 4)), "Списки зачислений \"САНТ-КАРТ\"");
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 5)), "Запрос архива документов из банка\"");
    // Row i: button at 8, 42i-34; label at 50, 42i-26; Arial bold 13 pixels.
    EXPECT_EQ(form.rowButton(SummaryPanel::ToSend, 3)->geometry(), QRect(8, 92, 34, 34));
    EXPECT_EQ(form.rowLabel(SummaryPanel::ToSend, 3)->pos(), QPoint(50, 100));
    EXPECT_TRUE(form.rowLabel(SummaryPanel::ToSend, 3)->font().bold());
    EXPECT_EQ(form.rowLabel(SummaryPanel::ToSend, 3)->font().pixelSize(), 13);
    EXPECT_GE(form.Panel1()->width(), 333);

    // Switches to the transfer view before the per-file outcomes arrive.
    form.showProgress();
    for (int i = 1; i <= 5; ++i) {
        // Row 3 becomes red with the Bad glyph and a new caption; the other rows get Good and an
        // empty caption, which leaves their text unchanged (row 2 is checked below).
        form.setItemState(SummaryPanel::ToSend, i, {}, SummaryAction::None,
                          i == 3 ? SummaryColour::Red : SummaryColour::Green, {},
                          i == 3 ? "Ошибка при передаче файла с текстовым документом" : "",
                          i == 3 ? SummaryGlyph::Bad : SummaryGlyph::Good);
    }
    EXPECT_EQ(form.rowButton(SummaryPanel::ToSend, 3)->glyph(), SummaryGlyph::Bad);
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 3)),
              "Ошибка при передаче файла с текстовым документом");
    // Red is plain 255,0,0, set in the label's WindowText palette colour.
    EXPECT_EQ(form.rowLabel(SummaryPanel::ToSend, 3)->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 2)), "Файл с платежками");  // kept
    form.setSentCounter("Передано файлов: 4 (из 5)");

    // The received counter is set from the count before any row exists.
    form.beginReceivedList(3);
    EXPECT_EQ(text(form.PriemRxLbl()), "Принято файлов: 3");
    // An index of -1 appends a row; addItem returns the new row's number, counting from 1.
    EXPECT_EQ(form.addItem(SummaryPanel::Received, -1, SummaryColour::Highlight, "Подтверждение",
                           SummaryGlyph::InWork),
              1);
    EXPECT_EQ(form.addItem(SummaryPanel::Received, -1, SummaryColour::Highlight,
                           "Выписка за 14.12.2026", SummaryGlyph::InWork),
              2);
    EXPECT_EQ(form.addItem(SummaryPanel::Received, -1, SummaryColour::Highlight,
                           "Платежные документы из банка", SummaryGlyph::InWork),
              3);
    std::vector<std::string> opened;
    int bankDocs = 0;
    // The hooks are set only after the rows exist, yet the clicks below still reach them.
    form.showTextDoc = [&](const std::string& ref) { opened.push_back(ref); };
    form.showBankDocs = [&] { ++bankDocs; };
    // A text document's button does nothing until the document is stored.
    form.setItemState(SummaryPanel::Received, 2, {}, SummaryAction::ShowTextDoc,
                      SummaryColour::Highlight, {}, {}, SummaryGlyph::InWork);
    form.rowButton(SummaryPanel::Received, 2)->click();
    EXPECT_TRUE(opened.empty());
    form.setItemState(SummaryPanel::Received, 1, {}, SummaryAction::None, SummaryColour::Green, {},
                      {}, SummaryGlyph::Good);
    form.setItemState(SummaryPanel::Received, 2, "V0001412.txt", SummaryAction::ShowTextDoc,
                      SummaryColour::Highlight, "Открыть выписку", {}, SummaryGlyph::Good);
    form.setItemState(SummaryPanel::Received, 3, {}, SummaryAction::ShowBankDocs,
                      SummaryColour::Green, {}, {}, SummaryGlyph::Good);
    // Row 2 opens its stored reference, row 3 calls the bank-documents hook once, and row 1 has
    // action None, so it calls neither hook.
    form.rowButton(SummaryPanel::Received, 2)->click();
    form.rowButton(SummaryPanel::Received, 3)->click();
    form.rowButton(SummaryPanel::Received, 1)->click();
    EXPECT_EQ(opened, std::vector<std::string>{"V0001412.txt"});
    EXPECT_EQ(bankDocs, 1);
    // The hint given to setItemState becomes the button's tooltip.
    EXPECT_EQ(form.rowButton(SummaryPanel::Received, 2)->toolTip().toStdString(),
              "Открыть выписку");

    form.setStatus("Сеанс связи с банком завершен на");
    form.setGauge(100);
    // Showing the Errors label leaves the OK label hidden.
    form.showLabel(SummaryLabel::Errors);
    EXPECT_TRUE(form.ErrRxLbl()->isVisible());
    EXPECT_FALSE(form.OKRxLbl()->isVisible());
    EXPECT_EQ(form.StatusGauge()->value(), 100);
    EXPECT_FALSE(ui::testing::saveScreenshot(&form, QStringLiteral("priem_form")).isEmpty());
}

TEST(PriemForm, AnEmptySessionAndManyRows) {
    TPriemForm form;
    // An empty list still gets one row, "Нет документов" with the Hand glyph, and rowCounter
    // counts that row, so it reads 1 and not 0.
    form.fillToSend({});
    form.beginReceivedList(0);
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::ToSend, 1)), "Нет документов");
    EXPECT_EQ(form.rowButton(SummaryPanel::ToSend, 1)->glyph(), SummaryGlyph::Hand);
    EXPECT_EQ(text(form.rowLabel(SummaryPanel::Received, 1)), "Нет документов");
    EXPECT_EQ(form.rowCounter(), 1);

    // Rows beyond the visible height grow the panel, and a changed row is scrolled into view.
    form.beginReceivedList(20);
    for (int i = 0; i < 20; ++i) {
        form.addItem(SummaryPanel::Received, -1, SummaryColour::Black, "Квитанция",
                     SummaryGlyph::Minus);
    }
    // Row 20's button spans 42*20-34 = 806 to 840; with the 8-pixel margin the panel is 848 high.
    EXPECT_EQ(form.Panel2()->height(), 42 * 20 + 8);
    // The form is shown first, so the scroll area has its laid-out size when row 20 is brought
    // into view.
    form.show();
    form.setItemState(SummaryPanel::Received, 20, {}, SummaryAction::None, SummaryColour::Green, {},
                      {}, SummaryGlyph::Good);
    EXPECT_GT(form.ScrollBox2()->verticalScrollBar()->value(), 0);
}

TEST(PriemForm, TheConfirmationAsksAndTellsWhetherTheBankDirectoryIsWanted) {
    for (const bool ok : {true, false}) {
        TPriemForm form;
        form.fillToSend({"/w/Pered/00010000.MSN"});
        // askToConnect blocks until it is answered, so the answer is queued on a zero-delay timer
        // that fires inside it; the timer checks the question's controls, ticks the bank-directory
        // box and presses OK or Cancel.
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.cbQBank()->isVisible());
            EXPECT_TRUE(form.DocRxLbl()->isVisible());
            form.cbQBank()->setChecked(true);
            ui::testing::saveScreenshot(&form, QStringLiteral("priem_form_confirm"));
            (ok ? form.OKBtn() : form.CancelBtn())->click();
        });
        bool request = false;
        // The \r\n breaks in the question arrive in the label as plain \n.
        EXPECT_EQ(form.askToConnect("3 платежных \r\nдокумента(ов)\r\nдля передачи.\r\nБудем "
                                    "отправлять?",
                                    true, request),
                  ok);
        // The ticked box is reported in both rounds, even when the operator cancels.
        EXPECT_TRUE(request);
        EXPECT_EQ(text(form.DocRxLbl()),
                  "3 платежных \nдокумента(ов)\nдля передачи.\nБудем отправлять?");
        form.showProgress();
        EXPECT_FALSE(form.OKBtn()->isVisible());
        EXPECT_FALSE(form.cbQBank()->isVisible());
        // showFinal also waits for the operator, so the Close press is queued the same way.
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.CloseBtn()->isVisible());
            form.CloseBtn()->click();
        });
        form.showFinal();
    }
}

}  // namespace
}  // namespace lv::exchange
