// An archive request from the menu to the bank and back: made in its window through "Обмен" ->
// "Запрос данных из банка" -> "Запрос архива документов" on a demo workspace in mode 2, sent by
// the next session over the FTP window to a real FTPS server on 127.0.0.1 with the bank simulator
// behind it, marked sent, and answered by the bank's letter in the same session.
#include "app/query_wiring.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "app/ftps_session_test_util.h"
#include "core/forms/query_doc_form.h"
#include "core/forms/start_form.h"
#include "core/forms/view_query_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

struct Request {
    std::int64_t status = -1;
    Date made, sent, from, to;
};

std::vector<Request> requests(xbase::DbfTable& q) {
    std::vector<Request> out;
    data::OpenForScope open(q);
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.integer("STATUS"), q.date("DATFOR"), q.date("DATOT"), q.date("FROMDATE"),
                       q.date("TODATE")});
    return out;
}

int filesIn(const fs::path& dir, const std::string& ext) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) ++n;
    return n;
}

TEST(ArchiveRequestOverFtps, MadeInTheWindowSentInTheNextSessionAndMarkedSent) {
    FtpsSessionRig rig;
    core::TDM& dm = rig.dm;
    ScriptedPrompt& prompt = rig.prompt;
    const core::DirectoryLayout& layout = rig.layout;
    const Date day = *Date::fromYmd(2026, 12, 14);

    // The request, from the main window's menu.
    core::TStartForm form(dm, prompt);
    wireQuery(form, dm, prompt, [day] { return day; });
    QAction* item = form.action("QueryDocMItem");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(form.action("QuerySubMenu")->isEnabled());
    bool made = false;
    onNextModal([&](QWidget* w) {
        auto* list = qobject_cast<core::TfrmViewQuery*>(w);
        ASSERT_NE(list, nullptr);
        onNextModal([&](QWidget* d) {
            auto* dlg = qobject_cast<core::TfrmQueryDoc*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->BeginDateEdit()->setDate(ui::toQDate(*Date::fromYmd(2026, 11, 1)));
            dlg->EndDateEdit()->setDate(ui::toQDate(*Date::fromYmd(2026, 11, 30)));
            dlg->cbDocInBank()->setChecked(false);
            made = true;
            dlg->OKBtn()->click();
        });
        list->button("btIns")->click();
        list->button("btClose")->click();
    });
    item->trigger();
    EXPECT_TRUE(made);
    EXPECT_FALSE(dm.dQueryDoc.isOpen());
    const auto prepared = requests(dm.dQueryDoc);
    ASSERT_EQ(prepared.size(), 1U);
    EXPECT_EQ(prepared[0].status, 0);
    EXPECT_EQ(prepared[0].made, day);
    EXPECT_TRUE(prepared[0].sent.isNull());

    // The next session sends it as <mailbox><day>01.m11 and marks it sent on the working date.
    const RecordingSessionSummary first = rig.runSession(day);
    EXPECT_FALSE(rig.errors) << prompt.problems();
    EXPECT_EQ(first.label, exchange::SummaryLabel::Success);
    EXPECT_EQ(first.toSend, (std::set<std::string>{"00010000.MSN", "00011401.m11"}));
    EXPECT_EQ(first.sentCounter, "Передано файлов: 2 (из 2)");
    EXPECT_TRUE(first.bad.empty()) << first.bad.front();
    const std::string bankLog = rig.server->bankLog();
    EXPECT_NE(bankLog.find("00011401.m11: принят"), std::string::npos) << bankLog;
    EXPECT_NE(bankLog.find("запрос архива с 01.11.2026 по 30.11.2026: в банк 0, из банка 1, "
                           "справочник 1"),
              std::string::npos)
        << bankLog;
    const auto sent = requests(dm.dQueryDoc);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].status, 1);
    EXPECT_EQ(sent[0].sent, day);
    EXPECT_EQ(sent[0].from, *Date::fromYmd(2026, 11, 1));
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    // The bank's letter about it came back in the same session.
    EXPECT_FALSE(first.received.empty());

    // A second session sends the identification file only: the request is not sent twice.
    const RecordingSessionSummary second = rig.runSession(day);
    EXPECT_EQ(second.sentCounter, "Передано файлов: 1 (из 1)");
    EXPECT_EQ(requests(dm.dQueryDoc)[0].status, 1);
    EXPECT_EQ(filesIn(rig.server->dir("POST"), ".m11"), 1);
}

}  // namespace
}  // namespace lv::app
