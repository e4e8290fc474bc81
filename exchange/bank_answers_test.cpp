/*
 * Tests the processing of bank answers and checks that the answer readers survive damaged input.
 * ModeOneAnswers creates the tables, adds three DDok rows (NPPFOR 1 to 3, packet 7, state "2"),
 * and writes each answer as a new DBF table with answer(). Its states() then reads the outcome as
 * SOOB1 followed by the trimmed KODOTK for each row. The fuzz test mutates seed XML documents and
 * requires every reader either to return or to throw lv::Error.
 */
#include "exchange/bank_answers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/data_module.h"
#include "core/table_creation.h"
#include "core/workspace_test_util.h"
#include "exchange/answer_parsers.h"
#include "exchange/xml_common.h"
#include "platform/base/error.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// Answer tables repeat kFormed and packet 7 from the DDok rows, so only the fields a test varies
// differ from the sent documents.
const Date kSent = *Date::fromYmd(2026, 12, 13);
const Date kFormed = *Date::fromYmd(2026, 12, 12);

// Mode 1: the answers are DBF tables the external coder decoded.
class ModeOneAnswers : public ::testing::Test {
  protected:
    // dm takes the prompt, which is declared before dm and so already exists when dm is
    // constructed.
    ModeOneAnswers() : dm(prompt) {
        dm.AssignTablePaths(ws.layout);
        // The tables are created on disk before DDok is opened to take the three rows.
        core::createMissingTables(ws.layout, 0);
        data::OpenForScope open(dm.DDok);
        for (int no = 1; no <= 3; ++no) {
            dm.DDok.append();
            dm.DDok.setInteger("NPP", 100 + no);
            dm.DDok.setInteger("NPPFOR", no);
            dm.DDok.setInteger("NPACH", 7);
            dm.DDok.setDate("DATOT", kSent);
            dm.DDok.setDate("DATFOR", kFormed);
            dm.DDok.setText("KODDOK", "01");
            // Every row starts in state "2", so a string of unchanged states reads "2 2 2 ".
            dm.DDok.setText("SOOB1", "2");
            dm.DDok.post();
        }
    }
    struct Row {
        long nppfor;
        const char* kodotk;
        const char* info1 = "";
    };
    fs::path answer(const std::vector<Row>& rows) {
        // n is incremented first, so each call writes a new file (answer1.dbf, answer2.dbf, ...)
        // and earlier answers are never overwritten.
        const fs::path file = tmp / ("answer" + std::to_string(++n) + ".dbf");
        // Each field spec reads name;type;length;decimals, for example KODOTK as a 3-character
        // text.
        xbase::DbfTable::create(file.string(), {"NPPFOR;N;5;0", "DATFOR;D;8;0", "NPACH;N;2;0",
                                                "KODDOK;C;2;0", "KODOTK;C;3;0", "INFO1;C;63;0"});
        xbase::DbfTable t(file.string());
        data::OpenForScope open(t);
        for (const Row& r : rows) {
            t.append();
            t.setInteger("NPPFOR", r.nppfor);
            t.setDate("DATFOR", kFormed);
            t.setInteger("NPACH", 7);
            t.setText("KODDOK", "01");
            t.setText("KODOTK", r.kodotk);
            t.setText("INFO1", r.info1);
            t.post();
        }
        return file;
    }
    std::string states() {
        std::string out;
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            // Each row adds SOOB1, the trimmed refusal code and a space: a row in state 4 with
            // code 12 gives "412 ".
            out += dm.DDok.text("SOOB1") + trimmed(dm.DDok.text("KODOTK")) + ' ';
        }
        return out;
    }
    AnswerTables tables() {
        // The tables are passed in the order AnswerTables lists its members.
        return {dm.DDok, dm.dCurDoc, dm.DOtkaz, dm.dCurFiles, dm.dFreeDocsToBank, dm.ImportOut};
    }

    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm;
    TempDir tmp;
    int n = 0;
};

TEST_F(ModeOneAnswers, RefusalTablesNeedTheirEndRow) {
    AnswerTables t = tables();
    std::string err;
    // Without the end row 44444 nothing changes.
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "12"}}), err)) << err;
    // A refusal without the 44444 end row leaves every row in state 2.
    EXPECT_EQ(states(), "2 2 2 ");
    // With the end row, row 2 goes to state 4 with refusal code 12, and the other rows of the
    // packet go to state 3.
    ASSERT_TRUE(ProcessRefusal(t, {}, answer({{2, "12"}, {44444, ""}}), err)) << err;
    EXPECT_EQ(states(), "3 412 3 ");
}

TEST_F(ModeOneAnswers, ConfirmationTablesNameThePacketInTheirFirstRow) {
    AnswerTables t = tables();
    std::string err;
    // Only a first row numbered 99999 whose INFO1 text names the sent packet moves the rows; the
    // next two calls check a different first row and a different INFO1.
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{1, "", "0713.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "2 2 2 ");  // not 99999: handled, nothing changed
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{99999, "", "0812.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "2 2 2 ");  // another packet
    ASSERT_TRUE(ProcessConfirmation(t, {}, answer({{99999, "", "0713.12.2026"}}), err)) << err;
    EXPECT_EQ(states(), "3 3 3 ");
}

// The readers of the bank's answers on damaged documents: any input gives records or an
// lv::Error, never a crash or another exception. A short run in the suite; longer runs by hand
// with LV_FUZZ_ROUNDS.
TEST(AnswerParsersFuzz, DamagedAnswersFailCleanly) {
    // Each seed is shaped like a well-formed answer of a different kind, so mutations start close
    // to input the readers accept.
    const std::string seeds[] = {
        "<EDK04 EDPackNo=\"3\"><ED EDNo=\"2\" EDDate=\"20261213\" AccDocDate=\"20261212\" "
        "EDSum=\"100\" PaytKind=\"01\" TransKind=\"01\" ChargeOffDate=\"\" ErrorCode=\"123\" "
        "ErrorMessage=\"Счёт\"/></EDK04>",
        "<EDK03><Body EDPackNo=\"3\" EDDate=\"20261213\" EDSum=\"130\" "
        "Appendix=\"0LrQstC40YLQsNC90YbQuNGP\"/></EDK03>",
        "<PacketED EDPackNo=\"3\"><EDK01 EDNo=\"1\" EDDate=\"20261213\" EDSum=\"29\" "
        "AccDocNo=\"101\" PayerName=\"ООО\"><DocSign><Sign Signatura=\"AAAA\"/></DocSign>"
        "</EDK01></PacketED>",
        "<EDK90><Body PayerCode=\"0042\" NamePayerBank=\"Банк\" Sernom=\"1\"/></EDK90>",
    };
    // These fragments are inserted at random places to break markup, entities, numbers, encodings
    // and dates.
    const char* const pieces[] = {"<",     ">",     "/>",   "\"",          "=",
                                  "&amp;", "EDNo",  "-1",   "99999999999", "",
                                  " ",     "<ED/>", "Sign", "\xff",        "20260231"};
    const char* rounds = std::getenv("LV_FUZZ_ROUNDS");
    // The default is 300 rounds, and a value atoi cannot read gives 0 rounds.
    const int n = rounds ? std::atoi(rounds) : 300;
    // The fixed seed makes every run produce the same damaged documents, so a failure can be
    // reproduced.
    std::mt19937 rng(20261213);
    int parsed = 0;
    for (int i = 0; i < n; ++i) {
        // The seeds are used in turn: round i starts from seed i % 4.
        std::string doc = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Editing stops if the document becomes empty, since `rng() % doc.size()` would then
        // divide by zero.
        for (int e = 0; e < edits && !doc.empty(); ++e) {
            const std::size_t at = rng() % doc.size();
            switch (rng() % 3) {
                case 0:
                    // Deletes 1 to 8 characters; erase clamps the count at the end of the string.
                    doc.erase(at, 1 + rng() % 8);
                    break;
                case 1:
                    doc.insert(at, pieces[rng() % std::size(pieces)]);
                    break;
                default:
                    doc[at] = static_cast<char>(rng() % 256);
                    break;
            }
        }
        // The outer catch covers documents that fail to load and the inner one covers reader
        // failures; any other exception type escapes and fails the test.
        try {
            const xml::Document d = LoadXMLFromString(doc);
            try {
                (void)ReadRefusals(d);
                (void)ReadConfirmation(d);
                (void)ReadPaymentDocuments(d);
                (void)ReadRequisites(d);
                // Counts a document only when all four readers returned without throwing.
                ++parsed;
            } catch (const Error&) {
            }
        } catch (const Error&) {
        }
    }
    // Passes whatever the count; the count is only reported.
    SUCCEED() << parsed << " of " << n << " read";
}

}  // namespace
}  // namespace lv::exchange
