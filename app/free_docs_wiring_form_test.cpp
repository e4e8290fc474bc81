// A free-form document from attaching to the bank: a file attached through the window with a
// plug-in the build made for the tests, marked, and sent by a session over FTPS to the bank
// simulator, which reads the .m81 back with the bank's keys.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ftps_session_test_util.h"
#include "currency/freedocs/forms/free_docs_form.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_file.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// The file of the next load is typed into the program's open dialog, as the user picks it.
void typeInNextOpenDialog(const fs::path& file) {
    lv::ui::testing::onNextFileDialog("OD", [file](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        lv::ui::testing::typeFileName(dialog, QString::fromStdString(file.string()));
    });
}

// What the window's list shows after the session: the state column by the file's name.
std::map<std::string, std::string> statesShown(FtpsSessionRig& rig, const fs::path& plugins,
                                               Date day) {
    currency::TfrmFreeDocsToBank w(rig.dm.dFreeDocsToBank, rig.prompt,
                                   {rig.layout.mainIni, plugins}, [day] { return day; }, {});
    lv::ui::DatasetTableModel& m = *w.model();
    m.reload();
    int stateColumn = -1, fileColumn = -1;
    for (int c = 0; c < m.columnCount(); ++c) {
        const QString caption = m.headerData(c, Qt::Horizontal).toString();
        if (caption == QStringLiteral("Состояние")) stateColumn = c;
        if (caption == QStringLiteral("Файл")) fileColumn = c;
    }
    std::map<std::string, std::string> out;
    if (stateColumn < 0 || fileColumn < 0) {
        ADD_FAILURE() << "no state or file column";
        return out;
    }
    for (int r = 0; r < m.rowCount(); ++r) {
        out[m.data(m.index(r, fileColumn)).toString().trimmed().toStdString()] =
            m.data(m.index(r, stateColumn)).toString().trimmed().toStdString();
    }
    return out;
}

// The bank's confirmation comes back in the same session and the row shows "Проведён".
TEST(FreeDocsToTheBank, AnAttachedFileReachesTheBankByteForByteAndItsConfirmationComesBack) {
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
        typeInNextOpenDialog(file);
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

    {
        data::OpenForScope open(rig.dm.dFreeDocsToBank);
        rig.dm.dFreeDocsToBank.first();
        EXPECT_EQ(rig.dm.dFreeDocsToBank.text("SOOB1"), "3");
        EXPECT_EQ(rig.dm.dFreeDocsToBank.date("DATOT"), day);
    }
    EXPECT_EQ(statesShown(rig, plugins, day),
              (std::map<std::string, std::string>{{"справка.bin", "Проведён"}}));
}

// The two plug-ins the program carries, as the build lays them out: a salary list and a cash
// register attached through the window, both marked and sent in one session, reach the bank
// with the bytes attached, their tags as the document codes and the salary list's summary as
// its note. The bank refuses the second: one row shows it done, the other refused with its code.
TEST(FreeDocsToTheBank, TheCarriedPlugInsAttachSendAndReachTheBank) {
    FtpsSessionRig rig({"--refuse", "2:101:Реестр не подписан кассиром"});
    const Date day = *Date::fromYmd(2026, 12, 14);
    const fs::path plugins = rig.tmp / "PLUGINS";
    fs::create_directory(plugins);
    fs::permissions(plugins, fs::perms(0755));
    for (const char* built : {test::payrosterPluginPath(), test::tillbookPluginPath()}) {
        const fs::path to = plugins / fs::path(built).filename();
        fs::copy_file(built, to);
        fs::permissions(to, fs::perms(0755));
    }

    // A salary list of two employees on demand accounts, as another program writes it.
    const fs::path list = rig.tmp / "зарплата.dbf";
    {
        xbase::DbfStructure s;
        for (const char* name : {"f", "i", "o"}) s.add({name, 'C', 20, 0, 0});
        s.add({"schet", 'N', 10, 0, 0});
        s.add({"summa", 'N', 12, 2, 0});
        xbase::DbfFile::create(list, s, xbase::TableFlavor::DBase4);
        xbase::DbfFile file;
        file.open(list, true);
        const auto record = [&s](std::vector<std::string> values) {
            std::string r(static_cast<std::size_t>(s.recordLength), ' ');
            for (std::size_t i = 0; i < values.size(); ++i) {
                const xbase::DbfField& f = s.fields[i];
                const std::string bytes = fromUtf8(values[i], CodePage::Cp866);
                const auto width = static_cast<std::size_t>(f.length);
                const std::size_t at = f.type == 'C' ? 0 : width - bytes.size();
                r.replace(static_cast<std::size_t>(f.offset) + at, bytes.size(), bytes);
            }
            return r;
        };
        for (const auto& row : {record({"Иванов", "Иван", "Иванович", "1234567", "100.00"}),
                                record({"Петрова", "Анна", "", "7654321", "200.50"})}) {
            file.append(row.data(), xbase::DbfFile::AppendMode::Exclusive);
        }
    }
    const fs::path till = rig.tmp / "касса.xls";
    writeFileAtomic(till, std::string("\xD0\xCF\x11\xE0 cash register", 19));

    std::vector<std::string> offered;
    {
        currency::TfrmFreeDocsToBank w(rig.dm.dFreeDocsToBank, rig.prompt,
                                       {rig.layout.mainIni, plugins}, [day] { return day; }, {});
        int choice = 0;
        w.chooseType = [&](const std::vector<std::string>& texts) -> std::optional<int> {
            offered = texts;
            return choice;
        };
        typeInNextOpenDialog(list);
        w.button("btLoadFromFile")->click();
        w.button("btCheck")->click();
        choice = 1;
        typeInNextOpenDialog(till);
        w.button("btLoadFromFile")->click();
        w.button("btCheck")->click();
    }
    ASSERT_EQ(rig.prompt.problems(), "");
    EXPECT_EQ(offered, (std::vector<std::string>{"Списки на зарплату", "Реестры по кассе"}));

    const RecordingSessionSummary s = rig.runSession(day);
    EXPECT_FALSE(rig.errors) << rig.prompt.problems();
    EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
    const std::vector<fs::path> sent = listMatching(rig.server->dir("POST"), "*.m81");
    ASSERT_EQ(sent.size(), 2u);
    const exchange::testing::BankKeys keys = exchange::testing::LoadBankKeys(rig.req.bankDir, "7");
    std::map<std::string, std::pair<std::string, exchange::TTransportRec>> received;
    for (const fs::path& f : sent) {
        exchange::TTransportRec header;
        std::string body = exchange::testing::ReadClientFile(f, keys, &header);
        received[header.BodyMaketType] = {std::move(body), header};
    }
    ASSERT_EQ(received.count("PAYROSTER"), 1u);
    ASSERT_EQ(received.count("REESTRTOBANK"), 1u);
    EXPECT_EQ(received["PAYROSTER"].first, readFile(list));
    EXPECT_EQ(received["PAYROSTER"].second.BodyOriginalName, "зарплата.dbf");
    // The summary as the plug-in wrapped it; without the breaks it names the two accounts and
    // the sum.
    std::string summary = received["PAYROSTER"].second.BodyNote;
    for (std::size_t at = summary.find("  \r\n"); at != std::string::npos;
         at = summary.find("  \r\n")) {
        summary.erase(at, 4);
    }
    EXPECT_NE(summary.find("зачисления: 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("зачисления: 300.50"), std::string::npos) << summary;
    EXPECT_EQ(received["REESTRTOBANK"].first, readFile(till));
    EXPECT_EQ(received["REESTRTOBANK"].second.BodyNote, "Реестры по кассе");

    EXPECT_EQ(
        statesShown(rig, plugins, day),
        (std::map<std::string, std::string>{{"зарплата.dbf", "Проведён"}, {"касса.xls", "Отказ"}}));
    data::OpenForScope open(rig.dm.dFreeDocsToBank);
    for (rig.dm.dFreeDocsToBank.first(); !rig.dm.dFreeDocsToBank.eof();
         rig.dm.dFreeDocsToBank.next()) {
        const bool refused = rig.dm.dFreeDocsToBank.integer("NPPFOR") == 2;
        EXPECT_EQ(trimmed(rig.dm.dFreeDocsToBank.text("KODOTK")), refused ? "101" : "");
    }
}

}  // namespace
}  // namespace lv::app
