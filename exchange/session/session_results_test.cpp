#include "exchange/session/session_results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

TEST(SessionResultsTest, EachExtensionSentOrLeft) {
    struct Case {
        const char* name;
        SentFileKind kind;
        const char* notSent;
    } cases[] = {
        {"00421103.m01", SentFileKind::RubleOrders, "Ошибка при передаче файла с платежками."},
        {"00421103.z01", SentFileKind::RubleOrders, "Ошибка при передаче файла с платежками."},
        {"00421103.Z01", SentFileKind::RubleOrders, "Ошибка при передаче файла с платежками."},
        {"00421103.m90", SentFileKind::CurrencyOrders, "Ошибка при передаче валютных платежек"},
        {"00421103.Z90", SentFileKind::CurrencyOrders, "Ошибка при передаче валютных платежек"},
        {"00420012.m91", SentFileKind::CurrencyFreeDocs,
         "Ошибка при передаче произвольных валютных документов"},
        {"00420012.M81", SentFileKind::FreeDocs,
         "Ошибка при передаче документов произвольных типов"},
        {"00421101.m11", SentFileKind::ArchiveRequests,
         "Ошибка при передаче запроса архива документов"},
        {"letter.m07", SentFileKind::Letter, "Ошибка при передаче файла с текстовым документом"},
        {"00421101.M70", SentFileKind::CardLists,
         "Ошибка при передаче списков зачислений \"САНТ-КАРТ\""},
        {"00420000.MSN", SentFileKind::Identification,
         "Ошибка при передаче индентификационного файла"},
        {"/p/Pered/00420000.msn", SentFileKind::Identification,
         "Ошибка при передаче индентификационного файла"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentFileKind(c.name), c.kind);

        const SentFileResult left = sentFileResult(c.name, true);
        EXPECT_EQ(left.row, SentRowState::Bad);
        EXPECT_EQ(left.message, c.notSent);
        EXPECT_TRUE(left.exchangeError);
        EXPECT_TRUE(left.deleteFile);
        EXPECT_FALSE(left.update);
        EXPECT_FALSE(left.counted);

        const SentFileResult sent = sentFileResult(c.name, false);
        EXPECT_EQ(sent.row, SentRowState::Good);
        EXPECT_TRUE(sent.message.empty());
        EXPECT_EQ(sent.update, c.kind != SentFileKind::Identification);
        EXPECT_TRUE(sent.counted);
        EXPECT_FALSE(sent.exchangeError);
        EXPECT_FALSE(sent.deleteFile);
    }
}

TEST(SessionResultsTest, FileOfAnotherKind) {
    for (const char* name : {"readme.txt", "00421103", "00421103.m02"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sentFileKind(name), SentFileKind::Other);
        // Left behind: an error and deleted, but its row keeps its look.
        const SentFileResult left = sentFileResult(name, true);
        EXPECT_EQ(left.row, SentRowState::Unchanged);
        EXPECT_TRUE(left.message.empty());
        EXPECT_TRUE(left.exchangeError);
        EXPECT_TRUE(left.deleteFile);
        // Gone: skipped altogether.
        const SentFileResult sent = sentFileResult(name, false);
        EXPECT_EQ(sent.row, SentRowState::Unchanged);
        EXPECT_FALSE(sent.update || sent.counted || sent.exchangeError || sent.deleteFile);
    }
}

TEST(SessionResultsTest, ConfirmationCountsRubleAndCurrencyOrders) {
    EXPECT_EQ(confirmationText(3, 2),
              "5 платежных \r\nдокумента(ов)\r\nдля передачи.\r\nБудем отправлять?");
    EXPECT_EQ(confirmationText(0, 4).substr(0, 2), "4 ");
    EXPECT_EQ(confirmationText(0, 0).substr(0, 2), "0 ");
    EXPECT_EQ(sentCounterText(2, 3), "Передано файлов: 2 (из 3)");
}

TEST(SessionResultsTest, OutcomePrecedence) {
    struct Case {
        bool errors, incomplete;
        SessionOutcome outcome;
    } cases[] = {
        {true, true, SessionOutcome::Errors},
        {true, false, SessionOutcome::Errors},
        {false, true, SessionOutcome::IncompleteReception},
        {false, false, SessionOutcome::Success},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionOutcome(c.errors, c.incomplete), c.outcome) << c.errors << c.incomplete;
    EXPECT_EQ(outcomeText(SessionOutcome::Success), "Сеанс связи прошел удачно.");
    EXPECT_EQ(outcomeText(SessionOutcome::Errors),
              "Внимание !!!\r\nВ текущем сеансе\r\nсвязи были \r\nобнаружены \r\nошибки.");
    EXPECT_EQ(outcomeText(SessionOutcome::IncompleteReception),
              "Внимание !!!\r\nНе все файлы \r\nбыли приняты.\r\nПовторите \r\nсвязь с банком.");
}

TEST(SessionResultsTest, IncompleteReceptionMarkInAnyCase) {
    TempDir priem;
    EXPECT_FALSE(receptionIncomplete(priem.path()));
    EXPECT_FALSE(receptionIncomplete(priem / "missing"));
    writeFileAtomic(priem / "BadWaZooX", "");
    EXPECT_FALSE(receptionIncomplete(priem.path()));
    writeFileAtomic(priem / "badwazoo.001", "");
    EXPECT_TRUE(receptionIncomplete(priem.path()));
}

}  // namespace
}  // namespace lv::exchange
