// A salary-card list prepared in the window's way goes out in the next session over FTPS as the
// card-list file (.m70); the bank simulator reads every list in it, and the session moves the
// sent lists into ASCard.z#z.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ftps_session_test_util.h"
#include "app/sant_card_wiring.h"
#include "currency/cards/card_lists.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/zip/zip_archive.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// The next session sends the one prepared list; the bank accepts it, and it stands among the sent
// lists with `comment`.
void sendAndExpectAccepted(FtpsSessionRig& rig, const std::string& comment) {
    rig.runSession(*Date::fromYmd(2026, 12, 14));
    EXPECT_FALSE(rig.errors) << rig.prompt.problems() << rig.server->bankLog();
    const std::string log = rig.server->bankLog();
    EXPECT_NE(log.find(".M70: принят"), std::string::npos) << log;
    EXPECT_NE(log.find("список 00010001.SantCard: 00011226.dbf"), std::string::npos) << log;

    EXPECT_FALSE(fs::exists(rig.layout.cardListDir / currency::kPendingCardLists));
    const auto sent = currency::CardListEntries(rig.layout.cardListDir, currency::kSentCardLists);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "00010001.SantCard");
    EXPECT_EQ(sent[0].comment, comment);
}

TEST(SantCardSession, APreparedListIsSentAndTheBankReadsIt) {
    FtpsSessionRig rig;
    const fs::path ini = rig.tmp / "list.ini";
    writeFileAtomic(ini, fromUtf8("[Info]\r\nTotalCount=1\r\nTotalSum=1234.5\r\nYear=2026\r\n"
                                  "Month=12\r\n[Record1]\r\nkassa=3\r\nlitera=В\r\nschet=77\r\n"
                                  "fam=Кузнецов\r\nim=Олег\r\not=Петрович\r\nsumma=1234.50\r\n",
                                  CodePage::Cp1251));
    const currency::CardListCheck check = currency::CheckIniList(ini);
    ASSERT_TRUE(check.accepted) << check.text;
    const currency::CardListSetup setup = santCardSetup(rig.dm, core::CryptoMode::Gost, nullptr);
    ASSERT_EQ(setup.kodb, "0001");
    ASSERT_EQ(currency::ImportIniList(setup, rig.prompt, ini, check.text), 0)
        << rig.prompt.problems();

    sendAndExpectAccepted(rig, "Исходный файл:\r\n  00011226.dbf\r\n" + check.text);
}

// Crypto mode 1: the archive of protected lists goes through the coder as the .m70; the bank
// reads every list in it with its copy of the client's key tables.
TEST(SantCardSession, AKeyTableListIsSentAndTheBankUnpacksIt) {
    TempDir keys;
    const fs::path tables = keys / "tables";
    exchange::testing::makeTestKeyTables({tables, "0001", {1, 2}, 1, 7});
    FtpsSessionRig rig({"--key-tables", tables.string()});
    exchange::KeyGlobals modeOne;
    modeOne.CryptoMode = core::CryptoMode::KeyTables;
    modeOne.KeyDir = tables.string() + "/";
    modeOne.HasCardKeyTable = true;
    modeOne.KeyNumber = 7;
    exchange::testing::KeyGlobalsScope scope(modeOne);

    const fs::path ini = rig.tmp / "list.ini";
    writeFileAtomic(ini, fromUtf8("[Info]\r\nTotalCount=1\r\nTotalSum=250\r\nYear=2026\r\n"
                                  "Month=12\r\n[Record1]\r\nkassa=3\r\nlitera=В\r\nschet=77\r\n"
                                  "fam=Кузнецов\r\nim=Олег\r\not=Петрович\r\nsumma=250\r\n",
                                  CodePage::Cp1251));
    const currency::CardListCheck check = currency::CheckIniList(ini);
    ASSERT_TRUE(check.accepted) << check.text;
    const currency::CardListSetup setup =
        santCardSetup(rig.dm, core::CryptoMode::KeyTables, nullptr);
    ASSERT_EQ(setup.keyFolder, modeOne.KeyDir);
    ASSERT_EQ(currency::ImportIniList(setup, rig.prompt, ini, check.text), 0)
        << rig.prompt.problems();
    const std::string comment =
        *currency::PendingListComment(rig.layout.cardListDir, "00010001.SantCard");
    ASSERT_TRUE(comment.starts_with("AFD7                <-- НЕ ИЗМЕНЯТЬ!")) << comment;

    sendAndExpectAccepted(rig, comment);
}

}  // namespace
}  // namespace lv::app
