// The currency payment order list's rules: marking by state, the check of a row, the copy, the
// editor's setup, deleting, the count of the marked orders and the forced move to the archive.
#include "currency/orders/cur_plat.h"

#include <gtest/gtest.h>

#include "core/documents/document_state.h"
#include "core/storage/table_creation.h"
#include "platform/base/fileio.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::currency {
namespace {

using rubdocs::DocListMode;
using rubdocs::MarkOutcome;
using rubdocs::testing::DocWorkspace;

// Every currency call below passes this mode. The ruble checks call the same functions without a
// mode, or with DocListMode::ToBank.
constexpr DocListMode kCur = DocListMode::CurrencyToBank;

// The rows a dataset shows (a deleted row of a table stays in its file until it is packed).
std::int64_t curPlatRowsShown(data::Dataset& ds) {
    // Counts by walking from first() to eof() under a data::ReadAside of the dataset. An empty
    // dataset gives 0, since eof() holds at once.
    std::int64_t n = 0;
    data::ReadAside aside(ds);
    for (ds.first(); !ds.eof(); ds.next()) ++n;
    return n;
}

// Each test starts with one currency on the first row of dCurMain, with the payer's address, city
// and code, and with dCurDoc open. The checks and setups read the payer's city and the currency's
// Latin code from that row.
struct CurPlatRules : ::testing::Test {
    CurPlatRules() {
        data::OpenForScope open(w.dm.dCurMain);
        w.dm.dCurMain.first();
        w.dm.dCurMain.edit();
        w.dm.dCurMain.setInteger("CUR", 840);
        w.dm.dCurMain.setText("CURNAME", "Доллар США");
        w.dm.dCurMain.setText("CURLAT", "USD");
        w.dm.dCurMain.setText("ADRPL", "ул. Лесная, 1");
        w.dm.dCurMain.setText("CITYPL", "Тверь, Россия");
        w.dm.dCurMain.setText("OKPOPL", "12345678");
        w.dm.dCurMain.setText("FIO1", "Иванов");
        w.dm.dCurMain.post();
        // dCurMain is open only for the edit of its first row. dCurDoc stays open for the whole
        // test, because addRow appends to it without opening it.
        w.dm.dCurDoc.open();
    }
    // Writes one integer into DSprMain's first row, opening the table for that edit only. Tests
    // set TYPECL and the day counter NDOK with it before the call they check.
    void setSpr(const char* field, std::int64_t v) {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        w.dm.DSprMain.edit();
        w.dm.DSprMain.setInteger(field, v);
        w.dm.DSprMain.post();
    }
    std::int64_t spr(const char* field) {
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        return w.dm.DSprMain.integer(field);
    }
    // A row of a currency order; `fill` may change any field before it is posted.
    template <class Fill>
    void addRow(Fill&& fill) {
        data::Dataset& d = w.dm.dCurDoc;
        d.append();
        d.setInteger("NPP", 12);
        d.setDate("DATFOR", *Date::fromYmd(2026, 12, 14));
        d.setMoney("SUMDOK", *Money::parse("100.00"));
        d.setText("NAMEPOL", "Acme Ltd");
        d.setText("NSCHPOL", "DE89370400440532013000");
        d.setText("SOOB1", "0");
        fill(d);
        d.post();
    }
    CurPlatTables tables() { return CurPlatTables::of(w.dm); }

    DocWorkspace w;
};

// Walks each state code through MarkingOutcome and then MarkOutcomeMessage. Archive ("5") and bad
// ("6") ask to edit, imported ("0") asks for a check, sent ("2") and processed ("3") beep with a
// plain message, and "1" and "4" toggle with an empty message.
TEST(CurPlatMarking, EachStateAsTheListTellsIt) {
    struct Case {
        const char* soob1;
        MarkOutcome outcome;
        const char* text;
        const char* caption;
        bool question;
        bool beep;
    };
    const Case cases[] = {
        {"5", MarkOutcome::AskEditArchived,
         "Невозможно отметить документ из архива. Отредактировать?", "Внимание", true, false},
        {"2", MarkOutcome::AlreadySent, "Документ уже отправлен!", "Сообщение", false, true},
        {"3", MarkOutcome::AlreadyProcessed, "Документ уже проведен !", "Сообщение", false, true},
        {"6", MarkOutcome::AskEditBad,
         "Невозможно отметить некорректный документ. Отредактировать?", "Сообщение", true, false},
        {"0", MarkOutcome::AskCheckImported,
         "Невозможно отметить непроверенный импортированный документ. Произвести проверку?",
         "Сообщение", true, false},
        {"1", MarkOutcome::Toggled, "", "", false, false},
        // A refused currency order goes again once its signatures are right.
        {"4", MarkOutcome::Toggled, "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soob1);
        const MarkOutcome out = rubdocs::MarkingOutcome(kCur, c.soob1, false);
        EXPECT_EQ(out, c.outcome);
        const rubdocs::MarkMessage m = rubdocs::MarkOutcomeMessage(kCur, out);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.caption, c.caption);
        EXPECT_EQ(m.question, c.question);
        EXPECT_EQ(m.beep, c.beep);
    }
    // The ruble list keeps its own words and refuses "4".
    EXPECT_EQ(rubdocs::MarkOutcomeMessage(MarkOutcome::AlreadyProcessed).text,
              "Документ уже проведен!");
    EXPECT_EQ(rubdocs::MarkingOutcome(DocListMode::ToBank, "4", false), MarkOutcome::Refused);
    // An empty state gives NotMarkable, none of the outcomes the codes above give.
    EXPECT_EQ(rubdocs::MarkingOutcome(kCur, "", false), MarkOutcome::NotMarkable);
}

// The noun follows the count's Russian plural. 1 and 21 take "документ", 3 takes "документа", and
// 12 and 111 take "документов", since 111 ends in 11. Only a count of 1 takes the singular verb
// "Помечен". The currency text ends at the amount, while the ruble text adds "руб.".
TEST(CurPlatMarking, CountTextTakesThePluralAndNoRubles) {
    struct Case {
        std::int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {1, "Помечен 1 документ на общую сумму 12.50"},
        {3, "Помечено 3 документа на общую сумму 12.50"},
        {12, "Помечено 12 документов на общую сумму 12.50"},
        {21, "Помечено 21 документ на общую сумму 12.50"},
        {111, "Помечено 111 документов на общую сумму 12.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rubdocs::CountMarkedText(kCur, {c.count, *Money::parse("12.50")}), c.text);
    EXPECT_EQ(rubdocs::CountMarkedText({3, *Money::parse("1.00")}),
              "Помечено 3 документа на общую сумму 1.00 руб.");
}

TEST(CurPlatMarking, DeleteRefusedOnlyForSentAndProcessed) {
    for (const char* s : {"0", "1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(s);
        // Only the sent ("2") and processed ("3") states refuse deletion; the other five allow it.
        const bool refused = std::string_view(s) == "2" || std::string_view(s) == "3";
        EXPECT_EQ(rubdocs::DeleteRefused(kCur, s), refused);
    }
}

// An empty refusal text lets the list open. "810", a blank-padded code and an empty code are
// refused, and the refusal for "810" names that code.
TEST(CurPlatOpening, OnlyAForeignCurrencyClientOpensTheList) {
    EXPECT_FALSE(CurPlatRefusal("810").empty());
    EXPECT_FALSE(CurPlatRefusal(" 1").empty());
    EXPECT_FALSE(CurPlatRefusal("").empty());
    EXPECT_NE(CurPlatRefusal("810").find("810"), std::string::npos);
    EXPECT_TRUE(CurPlatRefusal("840").empty());
    EXPECT_TRUE(CurPlatRefusal("978").empty());
}

// Each case appends a new marked row with NPPFOR 7 and checks it. The failed checks' bits are
// summed into badInputs and stored in NPPWH. Any failure sets state "6", clears the mark and drops
// the day number. A number of 3000, 0, -1 or an empty one is out of range, while 12 is in range.
TEST_F(CurPlatRules, CheckImportDocByCase) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> npp;  // nullopt: an empty field
        const char* sum;                  // nullptr: an empty field
        const char* namepol;
        unsigned bits;
        const char* state;
    };
    const Case cases[] = {
        {"good", 12, "100.00", "Acme Ltd", 0, "1"},
        {"npp 3000", 3000, "100.00", "Acme Ltd", kCurPlatBadNumber, "6"},
        {"npp 0", 0, "100.00", "Acme Ltd", kCurPlatBadNumber, "6"},
        {"npp -1", -1, "100.00", "Acme Ltd", kCurPlatBadNumber, "6"},
        {"npp unreadable", std::nullopt, "100.00", "Acme Ltd", kCurPlatBadNumber, "6"},
        {"sum 0", 12, "0.00", "Acme Ltd", kCurPlatBadAmount, "6"},
        {"sum empty", 12, nullptr, "Acme Ltd", kCurPlatBadAmount, "6"},
        {"blank payee", 12, "100.00", "   ", kCurPlatBadPayee, "6"},
        {"all bad", 5000, "0", "", kCurPlatBadNumber | kCurPlatBadAmount | kCurPlatBadPayee, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addRow([&](data::Dataset& d) {
            if (c.npp)
                d.setInteger("NPP", *c.npp);
            else
                d.setNull("NPP");
            if (c.sum)
                d.setMoney("SUMDOK", *Money::parse(c.sum));
            else
                d.setNull("SUMDOK");
            d.setText("NAMEPOL", c.namepol);
            d.setText("POMETKA", "1");
            d.setInteger("NPPFOR", 7);  // a bad row loses it
        });
        // The check acts on the row just appended, since each pass adds one more row.
        const CurCheckResult r = CheckImportDoc(tables());
        const data::Dataset& d = w.dm.dCurDoc;
        EXPECT_EQ(r.good, c.bits == 0);
        EXPECT_EQ(r.badInputs, c.bits);
        // NPPWH holds the same bit set as badInputs: for "all bad" all three bits.
        EXPECT_EQ(d.integer("NPPWH"), c.bits);
        EXPECT_EQ(d.text("SOOB1"), c.state);
        if (c.bits != 0) {
            EXPECT_TRUE(d.isNull("NPPFOR") || d.integer("NPPFOR") == 0);
            EXPECT_FALSE(core::IsMarked(d.text("POMETKA")));
        }
        // An empty number reads back as 0 after the check, and an empty amount is no longer null.
        if (!c.npp) {
            EXPECT_EQ(d.integer("NPP"), 0);
        }
        if (!c.sum) {
            EXPECT_FALSE(d.isNull("SUMDOK"));
        }
    }
}

// NDOK starts at 119. The first good row takes 120, and the next wraps to 1 instead of 121, so 120
// is the last number before the wrap. NDOK keeps the last number given.
TEST_F(CurPlatRules, DaySequenceWrapsAndASecondCheckKeepsIt) {
    setSpr("NDOK", 119);
    std::vector<std::int64_t> given;
    for (int i = 0; i < 2; ++i) {
        addRow([](data::Dataset&) {});
        EXPECT_TRUE(CheckImportDoc(tables()).good);
        given.push_back(w.dm.dCurDoc.integer("NPPFOR"));
    }
    EXPECT_EQ(given, (std::vector<std::int64_t>{120, 1}));
    EXPECT_EQ(spr("NDOK"), 1);
    // The second check of a formed row keeps its number and takes none.
    const CurCheckResult again = CheckImportDoc(tables());
    // The current row is still the second one, whose number is 1.
    EXPECT_EQ(again.daySequence, 1);
    EXPECT_EQ(spr("NDOK"), 1);
}

// Settled states "2" and "3" are left whole. States "0", "4" and "5" take the account and currency
// again from the client's data, and take the payer too unless TYPECL is 3.
TEST_F(CurPlatRules, CheckLeavesSettledStatesAndRenewsThePayer) {
    struct Case {
        const char* state;
        int typecl;
        bool payerRenewed;  // PLAT1 and INNPL from SPRMAIN
        bool accountRenewed;
    };
    const Case cases[] = {
        {"0", 0, true, true},
        // A credit institution keeps the payer it typed for its customer.
        {"0", 3, false, true},
        {"2", 0, false, false},
        {"3", 0, false, false},
        {"4", 0, true, true},
        {"5", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " TYPECL " + std::to_string(c.typecl));
        // Set before each row, since the check reads the client type from DSprMain.
        setSpr("TYPECL", c.typecl);
        addRow([&](data::Dataset& d) {
            d.setText("SOOB1", c.state);
            d.setText("PLAT1", "Customer of the bank");
            d.setText("INNPL", "500100732259");
            d.setText("NSCHPL", "old account");
            d.setInteger("NPPFOR", 9);
        });
        CheckImportDoc(tables());
        const data::Dataset& d = w.dm.dCurDoc;
        EXPECT_EQ(d.text("PLAT1"), c.payerRenewed ? rubdocs::testing::kClientName
                                                  : std::string("Customer of the bank"));
        EXPECT_EQ(d.text("INNPL"), c.payerRenewed ? "7707083893" : "500100732259");
        EXPECT_EQ(d.text("NSCHPL"), c.accountRenewed ? std::string(rubdocs::testing::kClientAccount)
                                                     : std::string("old account"));
        if (c.accountRenewed) {
            // The currency's Latin code is renewed together with the account, from dCurMain's row.
            EXPECT_EQ(d.text("CURLAT"), "USD");
        }
        // The settled states keep their state and their day's number.
        if (std::string_view(c.state) != "0") {
            EXPECT_EQ(d.text("SOOB1"), c.state);
            EXPECT_EQ(d.integer("NPPFOR"), 9);
        }
    }
}

// TYPECL 3 makes the client a credit institution, which fills the ordering institution's name and
// city, leaves the payer empty for typing and takes the account and currency.
TEST_F(CurPlatRules, NewDocumentAndCopyTakeTheirFields) {
    setSpr("TYPECL", 3);
    const CurPlatEditSetup s = AppendNewDocument(tables(), *Date::fromYmd(2026, 12, 14));
    data::Dataset& d = w.dm.dCurDoc;
    EXPECT_EQ(d.state(), data::DatasetState::Insert);
    EXPECT_EQ(s.caption, "Валютное платежное поручение (новый документ)");
    EXPECT_EQ(s.number, "42");
    EXPECT_EQ(s.date, *Date::fromYmd(2026, 12, 14));
    EXPECT_TRUE(s.clearAmount);
    // A credit institution is the ordering institution; its payer block is typed.
    EXPECT_EQ(d.text("NAMEORD"), rubdocs::testing::kClientName);
    EXPECT_EQ(d.text("CITYORD"), "Тверь, Россия");
    EXPECT_EQ(d.text("PLAT1"), "");
    EXPECT_EQ(d.text("CURLAT"), "USD");
    EXPECT_EQ(d.text("NSCHPL"), rubdocs::testing::kClientAccount);
    // Cancelled so the insert leaves no row. The cancelled row does not use up 42: the copy below
    // is given the same number, and recordCount counts only the source and its copy.
    d.cancel();

    addRow([](data::Dataset& r) {
        r.setText("SWTHRU", "DEUTDEFF");
        r.setText("INFO1", "Invoice 7");
        r.setText("PLAT1", "Customer of the bank");
        r.setInteger("CHARGES", 2);
        r.setInteger("NPPFOR", 33);
        r.setText("SOOB1", "3");
    });
    // The copy keeps the source's banks, details, payer and charges. It takes a new number and
    // date, an empty amount and no day number. The empty amount fails the check, so it arrives as
    // state "6" with only kCurPlatBadAmount, whatever the source's state.
    AppendCopy(tables(), *Date::fromYmd(2026, 12, 15));
    EXPECT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.text("SWTHRU"), "DEUTDEFF");
    EXPECT_EQ(d.text("INFO1"), "Invoice 7");
    EXPECT_EQ(d.text("NAMEPOL"), "Acme Ltd");
    EXPECT_EQ(d.text("PLAT1"), "Customer of the bank");
    EXPECT_EQ(d.integer("CHARGES"), 2);
    EXPECT_EQ(d.integer("NPP"), 42);
    EXPECT_EQ(d.date("DATFOR"), *Date::fromYmd(2026, 12, 15));
    EXPECT_TRUE(d.isNull("SUMDOK") || d.money("SUMDOK") == Money());
    EXPECT_TRUE(d.isNull("NPPFOR") || d.integer("NPPFOR") == 0);
    EXPECT_EQ(d.text("SOOB1"), "6");
    EXPECT_EQ(d.integer("NPPWH"), kCurPlatBadAmount);
    // The copy opened in the editor shows the amount painted red.
    const CurPlatEditSetup copy = RowSetup(d, true);
    EXPECT_EQ(copy.statusText, "Некорректный документ");
    EXPECT_EQ(copy.badInputs, kCurPlatBadAmount);
    EXPECT_TRUE(copy.clearAmount);
    // RowSetup with true clears the amount; with false, as in RowSetupByState, it does not.
    EXPECT_EQ(copy.charges, 2);
}

// Every state opens for viewing with the inputs disabled. Only state "6" passes NPPWH (1+8+128 =
// 137) on as badInputs, and a CHARGES of 7 lies outside the three items, so charges falls back to
// 0.
TEST_F(CurPlatRules, RowSetupByState) {
    struct Case {
        const char* state;
        const char* text;
        CurPlatStatusColour colour;
    };
    const Case cases[] = {
        {"4", "Отказ", CurPlatStatusColour::Red},
        {"3", "Проведено", CurPlatStatusColour::Highlight},
        {"2", "Отправлено", CurPlatStatusColour::Highlight},
        {"5", "Из архива", CurPlatStatusColour::Highlight},
        {"0", "Импортированный документ", CurPlatStatusColour::Highlight},
        {"6", "Некорректный документ", CurPlatStatusColour::Red},
        {"1", "", CurPlatStatusColour::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        addRow([&](data::Dataset& d) {
            d.setText("SOOB1", c.state);
            d.setInteger("NPPWH", 1 + 8 + 128);
            d.setInteger("CHARGES", 7);  // not an item: the first
        });
        const CurPlatEditSetup s = RowSetup(w.dm.dCurDoc, false);
        EXPECT_EQ(s.caption, "Валютное платежное поручение (просмотр)");
        EXPECT_FALSE(s.inputsEnabled);
        EXPECT_EQ(s.statusText, c.text);
        EXPECT_EQ(s.statusColour, c.colour);
        EXPECT_EQ(s.badInputs, std::string_view(c.state) == "6" ? 1u + 8u + 128u : 0u);
        EXPECT_EQ(s.number, "12");
        EXPECT_EQ(s.charges, 0);
        EXPECT_FALSE(s.clearAmount);
    }
}

// ForceMoveAllowed looks only at the user name, whose case does not count ("Admin" and "admin"
// both pass), so the row's state plays no part. Only a refusal has a text.
TEST_F(CurPlatRules, ForcedMoveIsTheAdministratorsInEveryState) {
    struct Case {
        const char* user;
        const char* state;
        ForceMoveRefusal refusal;
    };
    const Case cases[] = {
        {"Петров", "1", ForceMoveRefusal::NotAdmin}, {"Admin", "1", ForceMoveRefusal::None},
        {"admin", "4", ForceMoveRefusal::None},      {"Admin", "6", ForceMoveRefusal::None},
        {"Admin", "0", ForceMoveRefusal::None},      {"Admin", "2", ForceMoveRefusal::None},
        {"Admin", "3", ForceMoveRefusal::None},      {"Admin", "5", ForceMoveRefusal::None},
        {"Петров", "3", ForceMoveRefusal::NotAdmin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ' ' + c.state);
        EXPECT_EQ(ForceMoveAllowed(c.user), c.refusal);
        EXPECT_EQ(ForceMoveRefusalText(c.refusal).empty(), c.refusal == ForceMoveRefusal::None);
    }
}

TEST_F(CurPlatRules, ForcedMoveCopiesTheRowWhole) {
    addRow([](data::Dataset& d) {
        d.setText("SOOB1", "4");
        d.setText("KODOTK", "017");
        // A text of 254 characters, the most the editor's memo takes, must reach the archive
        // uncut.
        d.setText("INFO1", std::string(254, 'x'));
        d.setText("KLUCH", "signature");
        d.setInteger("IDKLUCH", 12345);
        d.setText("SWINT", "CHASUS33");
        d.setInteger("NPPFOR", 44);
    });
    addRow([](data::Dataset& d) { d.setInteger("NPP", 13); });
    // A snapshot of every field of the first row before the move, compared later field by field,
    // as text, with the archive's only row.
    w.dm.dCurDoc.first();
    std::vector<data::Value> source;
    for (int i = 0; i < w.dm.dCurDoc.fieldCount(); ++i) source.push_back(w.dm.dCurDoc.value(i));

    // The archive's table is made first: exactly one table is missing and created, and its file
    // lies in arhivDir.
    EXPECT_TRUE(core::createMissingTables(w.dm.layout(),
                                          core::tableSchema(core::TableId::ACurDoc).creationKind)
                    .size() == 1);
    EXPECT_TRUE(std::filesystem::exists(w.dm.layout().arhivDir / "ACurDoc.dbf"));
    {
        data::OpenForScope open(w.dm.dArxCurDoc);
        const std::string line = ForceMoveToArchive(w.dm.dCurDoc, w.dm.dArxCurDoc, "Admin");
        // The log line names the document's number, 12, and the user.
        EXPECT_NE(line.find("№ 12"), std::string::npos);
        EXPECT_NE(line.find("Admin"), std::string::npos);
        AppendCurDocLog(w.dm.layout().logDir, line);
    }
    // The source is gone, the other row stays.
    EXPECT_EQ(curPlatRowsShown(w.dm.dCurDoc), 1);
    w.dm.dCurDoc.first();
    EXPECT_EQ(w.dm.dCurDoc.integer("NPP"), 13);

    // The archive is opened again, since the scope that moved the row has closed it.
    data::OpenForScope open(w.dm.dArxCurDoc);
    ASSERT_EQ(curPlatRowsShown(w.dm.dArxCurDoc), 1);
    w.dm.dArxCurDoc.first();
    ASSERT_EQ(w.dm.dArxCurDoc.fieldCount(), static_cast<int>(source.size()));
    for (int i = 0; i < w.dm.dArxCurDoc.fieldCount(); ++i) {
        SCOPED_TRACE(w.dm.dArxCurDoc.fieldDefs()[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(w.dm.dArxCurDoc.value(i).asText(), source[static_cast<std::size_t>(i)].asText());
    }
    // The line was appended to the log file under logDir, where it is read back.
    const std::string log = readFile(w.dm.layout().logDir / kCurDocLogName);
    EXPECT_NE(log.find("Admin"), std::string::npos);
}

// The bank's form named by Plategka in docIni is used only if the file exists in docDir.
// Otherwise, and for a name that leads out of docDir, the program's own template is used.
TEST_F(CurPlatRules, TheBanksPrintFormComesBeforeTheProgramsTemplate) {
    const core::DirectoryLayout& l = w.dm.layout();
    EXPECT_EQ(CurPaymentOrderTemplate(l).filename(), kCurPaymentOrderReport);
    EXPECT_EQ(CurPaymentOrderTemplate(l).parent_path(), l.programDir);
    std::filesystem::create_directories(l.docDir);
    writeFileAtomic(l.docIni, "[Config]\r\nPlategka=bank.frf\r\n");
    // Named but missing: the program's template still.
    EXPECT_EQ(CurPaymentOrderTemplate(l).parent_path(), l.programDir);
    writeFileAtomic(l.docDir / "bank.frf", "<report/>");
    EXPECT_EQ(CurPaymentOrderTemplate(l), l.docDir / "bank.frf");
    // A name that leaves Doc/ is not followed.
    writeFileAtomic(l.docIni, "[Config]\r\nPlategka=../bank.frf\r\n");
    EXPECT_EQ(CurPaymentOrderTemplate(l).parent_path(), l.programDir);
}

}  // namespace
}  // namespace lv::currency
