// A free-form document from attaching to the bank: a file attached through the window with a
// plug-in the build made for the tests, marked, and sent by a session over FTPS to the bank
// simulator, which reads the .m81 back with the bank's keys.
#include <gtest/gtest.h>

#include <QToolButton>
#include <filesystem>

#include "app/ftps_session_test_util.h"
#include "currency/forms/free_docs_form.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

TEST(FreeDocsToTheBank, AnAttachedFileReachesTheBankByteForByte) {
    FtpsSessionRig rig;
    const Date day = *Date::fromYmd(2026, 12, 14);
    const fs::path plugins = rig.tmp / "PLUGINS";
    fs::create_directory(plugins);
    fs::permissions(plugins, fs::perms(0755));
    fs::copy_file(test::fakePluginPath(), plugins / "spravka.so");
    fs::permissions(plugins / "spravka.so", fs::perms(0755));

    std::string bytes = "note:";
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    const fs::path file = rig.tmp / "справка.bin";
    writeFileAtomic(file, bytes);
    {
        currency::TfrmFreeDocsToBank w(rig.dm.dFreeDocsToBank, rig.prompt,
                                       {rig.layout.mainIni, plugins}, [day] { return day; }, {});
        w.chooseType = [](const std::vector<std::string>&) -> std::optional<int> { return 0; };
        w.chooseFile = [&file](const std::string&) -> std::optional<fs::path> { return file; };
        w.button("btLoadFromFile")->click();
        w.button("btCheck")->click();
    }
    ASSERT_EQ(rig.prompt.problems(), "");

    const RecordingSessionSummary s = rig.runSession(day);
    EXPECT_FALSE(rig.errors) << rig.prompt.problems();
    EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
    const std::vector<fs::path> sent = listMatching(rig.server->dir("POST"), "*.m81");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].filename().string(), "00010001.m81");
    const exchange::testing::BankKeys keys = exchange::testing::LoadBankKeys(rig.req.bankDir, "7");
    exchange::TTransportRec header;
    EXPECT_EQ(exchange::testing::ReadClientFile(sent[0], keys, &header), bytes);
    EXPECT_EQ(header.BodyMaketType, "SPRAVKA");
    EXPECT_EQ(header.BodyNote, "Сводка: " + std::to_string(bytes.size()));
    EXPECT_EQ(header.BodyOriginalName, "справка.bin");

    data::OpenForScope open(rig.dm.dFreeDocsToBank);
    rig.dm.dFreeDocsToBank.first();
    EXPECT_EQ(rig.dm.dFreeDocsToBank.text("SOOB1"), "2");
    EXPECT_EQ(rig.dm.dFreeDocsToBank.date("DATOT"), day);
}

}  // namespace
}  // namespace lv::app
