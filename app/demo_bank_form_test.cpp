// The demo a new user gets from ./run.sh: the demo workspace tool makes the workspace with its key
// medium and its mail program, which is the demo bank (the bank simulator of this build). A
// session over that mail program sends the marked orders, the bank confirms them or refuses the
// ones listed in Bink/refuse.txt, and the reception in the same run applies the answers and
// stores the statement of the executed orders and the bank's letter.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/reception_wiring.h"
#include "core/settings/init_paths.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/keys/key_medium.h"
#include "exchange/reception/reception.h"
#include "exchange/reception/text_docs.h"
#include "exchange/session/session.h"
#include "exchange/testing/demo_orders.h"
#include "exchange/transport/mailer_transport.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/run_program.h"
#include "rubdocs/lists/payments_register.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// The summary as the operator answers it: "Связаться с банком"; the rows of received files that
// failed.
class AnsweringSummary : public exchange::SessionSummary {
  public:
    // Only the received panel's bad rows and the label are recorded; the other summary calls are
    // ignored.
    void fillToSend(const std::vector<std::string>&) override {}
    void beginReceivedList(int) override {}
    int addItem(exchange::SummaryPanel, int index, exchange::SummaryColour, std::string_view,
                exchange::SummaryGlyph) override {
        // A negative index asks for a new row, numbered from 1 by the rows counter, while any
        // other index is returned unchanged. For example, two calls with -1 give 1 and then 2, and
        // a call with 5 gives 5.
        return index < 0 ? ++rows : index;
    }
    void setItemState(exchange::SummaryPanel panel, int, std::string_view, exchange::SummaryAction,
                      exchange::SummaryColour, std::string_view, std::string_view caption,
                      exchange::SummaryGlyph glyph) override {
        // Only rows of the received panel marked with the Bad glyph are kept, by caption, so an
        // empty list means no received file failed.
        if (panel == exchange::SummaryPanel::Received && glyph == exchange::SummaryGlyph::Bad) {
            bad.emplace_back(caption);
        }
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view) override {}
    void setReceivedCounter(std::string_view) override {}
    void showLabel(exchange::SummaryLabel l) override { label = l; }
    // Always agrees to connect, as an operator would; the bool out-parameter is left as it is.
    bool askToConnect(std::string_view, bool, bool&) override { return true; }

    int rows = 0;
    std::vector<std::string> bad;
    // Starts as Errors, so a session that never shows a label is reported as failing.
    exchange::SummaryLabel label = exchange::SummaryLabel::Errors;
};

TEST(DemoBank, MarkedOrdersComeBackExecutedWithAStatementALetterAndARefusalOnRequest) {
    exchange::testing::ProgramFolder program;
    TempDir tmp;
    const fs::path root = tmp / "demo";
    // The key medium the tool would make, made here so that the test holds its keys.
    exchange::testing::TestKeyMediumRequest req;
    req.mediumDir = tmp / "demo-keys" / "medium";
    req.bankDir = tmp / "demo-keys" / "bank";
    req.mailboxCode = "0001";
    const auto medium = exchange::testing::makeTestKeyMedium(req);
    // The demo workspace tool must build the workspace under root with a key medium and exit with
    // 0.
    ASSERT_EQ(
        test::runQuietly({lv::test::demoWorkspacePath(), root.string(), "demo", "--key-medium"}),
        0);
    ASSERT_TRUE(fs::exists(root / "Bink" / "run.sh"));
    // Order 102 is listed for refusal with code 123, which is why its state below reads "4"
    // followed by "123".
    writeFileAtomic(root / "Bink" / "refuse.txt", "# refused\n102:123:Счет получателя закрыт\n");

    const core::DirectoryLayout layout = core::InitPaths({root, "LV", {}});
    // The tables are created on disk before the data module is pointed at them.
    core::createMissingTables(layout, 0);
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    dm.AssignTablePaths(layout);
    // The scope installs the test's key globals for the whole test, and keys refers to them.
    const exchange::testing::KeyGlobalsScope keyScope(exchange::testing::keyGlobalsOf(req, medium));
    exchange::KeyGlobals& keys = exchange::keyGlobals();
    {
        IniFile ini(layout.mainIni);
        ini.writeString("Config", "ShowKeys", "0");
        ini.save();
    }
    // The same day is used for the orders, the session and the register's period.
    const Date day = Date::today();
    {
        auto& t = dm.DDok;
        data::OpenForScope open(t);
        // The third value is in kopecks: 1'234'500 is 12345.00 and 99 is 0.99. The second value is
        // the order's NPP, 101 and 102.
        test::appendDemoOrder(t, {1, 101, 1'234'500}, day);
        test::appendDemoOrder(t, {2, 102, 99}, day);
    }

    std::vector<std::string> files;
    bool errors = false;
    AnsweringSummary summary;
    // The session owns the summary it creates, so this wrapper passes item states and the label on
    // to the summary the test keeps after the session ends. addItem still uses the wrapper's own
    // row counter.
    struct Forward : AnsweringSummary {
        explicit Forward(AnsweringSummary& t) : target(t) {}
        AnsweringSummary& target;
        void setItemState(exchange::SummaryPanel p, int i, std::string_view f,
                          exchange::SummaryAction a, exchange::SummaryColour c, std::string_view h,
                          std::string_view s, exchange::SummaryGlyph g) override {
            target.setItemState(p, i, f, a, c, h, s, g);
        }
        void showLabel(exchange::SummaryLabel l) override { target.showLabel(l); }
    };
    exchange::SessionContext ctx{
        layout, exchange::sessionTablesOf(dm), prompt, keys, day, files, errors, {}};
    ctx.services.createSummary = [&summary]() -> std::unique_ptr<exchange::SessionSummary> {
        return std::make_unique<Forward>(summary);
    };
    // The demo setup must ask for the Modem transport, which is answered by the mail-program
    // transport over the workspace.
    ctx.services.createTransport =
        [&](core::Transport kind) -> std::unique_ptr<exchange::SessionTransport> {
        EXPECT_EQ(kind, core::Transport::Modem);
        return std::make_unique<exchange::MailerTransport>(layout, prompt);
    };
    // Received files are processed in the same session without a main window, and any reported
    // failure sets errors.
    ctx.services.processReceived = [&](exchange::SessionSummary& s) {
        if (runReceptionCheck(nullptr, dm, prompt, s)) errors = true;
    };
    ctx.services.clientVersion = "0.1.0";
    exchange::LinkBankMItemClick(ctx);

    std::error_code ec;
    // On failure, the prompt's problems and the run log, if present, are printed; the error_code
    // stops exists() from throwing.
    EXPECT_FALSE(errors) << prompt.problems()
                         << (fs::exists(layout.logDir / "run.log", ec)
                                 ? readFile(layout.logDir / "run.log")
                                 : std::string());
    // gtest builds the message only when the check fails, so front() is called only on a non-empty
    // list.
    EXPECT_TRUE(summary.bad.empty()) << summary.bad.front();
    // An empty outgoing folder shows that every prepared file was sent.
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    std::map<std::int64_t, std::string> states;
    {
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            // The key is NPP and the value is SOOB1 followed by KODOTK, so the executed order
            // gives "3" and the refused one gives "4123".
            states[dm.DDok.integer("NPP")] = dm.DDok.text("SOOB1") + dm.DDok.text("KODOTK");
        }
    }
    EXPECT_EQ(states, (std::map<std::int64_t, std::string>{{101, "3"}, {102, "4123"}}));

    // The statement: the executed order in BANKDOK and so in the payments register.
    {
        data::OpenForScope open(dm.DBankDok);
        // Only the executed order appears in BANKDOK; the refused one does not.
        ASSERT_EQ(dm.DBankDok.recordCount(), 1);
        dm.DBankDok.first();
        EXPECT_EQ(dm.DBankDok.integer("NPP"), 101);
        EXPECT_EQ(dm.DBankDok.money("SUMDOK"), Money::fromKopecks(1'234'500));
    }
    rubdocs::PaymentsRegisterTable reg;
    {
        ProgressScope progress(prompt, "Реестр платежей", "");
        // The register covers the single day and must hold exactly one debit row for order 101.
        rubdocs::FillPaymentsRegister(reg.table(), rubdocs::PaymentsRegisterTables::of(dm),
                                      {day, day}, prompt);
    }
    ASSERT_EQ(reg.table().recordCount(), 1);
    reg.table().first();
    EXPECT_EQ(reg.table().integer("DTCR"), rubdocs::kDebitRow);
    EXPECT_EQ(reg.table().integer("NPP"), 101);
    EXPECT_EQ(reg.table().money("SUMDT"), Money::fromKopecks(1'234'500));

    // The statement and the letter in the text documents.
    const fs::path archive = layout.docDir / exchange::kTextDocsArchive;
    exchange::TextDocsFilter all;
    // Both statements and letters are listed, so exactly two entries are expected: the statement
    // first, then the letter.
    all.showStatements = all.showLetters = true;
    const auto stored = exchange::listTextDocs(archive, all);
    ASSERT_EQ(stored.size(), 2u);
    const auto statement = exchange::readStoredTextDoc(archive, stored[0]);
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->verify, 1);
    // The stored statement is in CP1251 and is converted to UTF-8 before it is searched.
    const std::string text = toUtf8(statement->bytes, CodePage::Cp1251);
    EXPECT_NE(text.find("ВЫПИСКА ПО СЧЕТУ " + std::string(core::kDemoClientAccount)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("12345.00"), std::string::npos) << text;
    // The refused 99 kopecks must not appear in the statement.
    EXPECT_EQ(text.find(" 0.99"), std::string::npos) << text;  // the refused order
    // The second entry, the bank's letter, is expected to begin with 'P'.
    EXPECT_EQ(stored[1].front(), 'P');
}

}  // namespace
}  // namespace lv::app
