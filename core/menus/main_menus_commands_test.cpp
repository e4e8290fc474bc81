#include "core/menus/main_menus_commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using testing::Workspace;

// A DOK-like table with ten rows numbered 1..10, and an empty one to copy into.
struct CopyFixture {
    CopyFixture() {
        xbase::DbfTable::create(sourcePath(),
                                std::vector<std::string>{"N;N;6;0", "NAME;C;20;0", "SUM;N;15;2"});
        xbase::DbfTable s(sourcePath());
        s.open();
        for (int i = 1; i <= 10; ++i) {
            s.append();
            s.setInteger("N", i);
            s.setText("NAME", "Строка " + std::to_string(i));
            s.setMoney("SUM", Money::fromKopecks(i * 101));
            s.post();
        }
        s.close();
        xbase::DbfTable::create(targetPath(), fieldDefinitions(TableId::Dok));
    }
    std::string sourcePath() const { return (dir / "import.dbf").string(); }
    std::string targetPath() const { return (dir / "DOK.DBF").string(); }
    TempDir dir;
};

const std::vector<std::string> kMappings = {"N=NPP", " NAME = PLAT1 ", "SUM=SUMDOK", "junk", "=X"};

TEST(CopyRecords, LimitsAndMarks) {
    struct Case {
        int maxCount;
        int copied;
    };
    for (const Case c : {Case{5, 5}, Case{0, 10}, Case{-1, 0}, Case{20, 10}}) {
        SCOPED_TRACE(c.maxCount);
        CopyFixture f;
        xbase::DbfTable source(f.sourcePath());
        xbase::DbfTable target(f.targetPath());
        int count = -7;
        ASSERT_TRUE(CopyRecords(&source, target, c.maxCount, kMappings, count));
        EXPECT_EQ(count, c.copied);
        EXPECT_FALSE(source.isOpen());
        EXPECT_FALSE(target.isOpen());

        target.open();
        int n = 0;
        for (target.first(); !target.eof(); target.next()) {
            ++n;
            EXPECT_EQ(target.integer("NPP"), n);
            EXPECT_EQ(target.text("PLAT1"), "Строка " + std::to_string(n));
            EXPECT_EQ(target.money("SUMDOK").kopecks(), n * 101);
            EXPECT_EQ(target.text("SOOB1"), "0");
            EXPECT_EQ(target.text("POMETKA"), "");
        }
        EXPECT_EQ(n, c.copied);
        target.close();
    }
}

// An imported document carries none of what goes with other states, nor a key or a signature,
// whatever the file maps into them; its content arrives.
TEST(CopyRecords, AnImportedDocumentBringsOnlyItsContent) {
    CopyFixture f;
    xbase::DbfTable source(f.sourcePath());
    xbase::DbfTable target(f.targetPath());
    int count = 0;
    ASSERT_TRUE(
        CopyRecords(&source, target, 1,
                    {"N=NPPFOR", "NAME=KODOTK", "N=IDKLUCH2", "NAME=KLUCH2", "N=IDKLUCH", "N=KLUCH",
                     "N=NPACH", "NAME=POMETKA", "NAME=SOOB2", "N=NPP", "NAME=POL1"},
                    count));
    target.open();
    EXPECT_EQ(target.text("SOOB1"), "0");
    for (const char* own : {"NPPFOR", "KODOTK", "IDKLUCH2", "KLUCH2", "IDKLUCH", "KLUCH", "NPACH",
                            "POMETKA", "SOOB2"}) {
        EXPECT_TRUE(target.isNull(own)) << own;
    }
    EXPECT_EQ(target.integer("NPP"), 1);
    EXPECT_EQ(target.text("POL1"), "Строка 1");
    target.close();
}

TEST(CopyRecords, NoSourceAndBadMapping) {
    CopyFixture f;
    xbase::DbfTable target(f.targetPath());
    int count = 3;
    EXPECT_FALSE(CopyRecords(nullptr, target, 0, kMappings, count));
    EXPECT_EQ(count, 0);

    xbase::DbfTable source(f.sourcePath());
    EXPECT_THROW(CopyRecords(&source, target, 0, {"NOSUCH=NPP"}, count), Error);
    EXPECT_FALSE(target.isOpen());
    target.open();
    EXPECT_TRUE(target.isEmpty());  // nothing copied before the mapping was refused
    target.close();
}

TEST(Conversions, PartnersAndArchive) {
    TempDir dir;
    const std::string partners = (dir / "klient.dbf").string();
    xbase::DbfTable::create(partners, std::vector<std::string>{"Inn;C;12;0", "Name;C;200;0",
                                                               "Schet;C;20;0", "Bik;C;9;0"});
    {
        xbase::DbfTable t(partners);
        t.open();
        t.append();
        t.setText("Inn", "7701234567");
        std::string longName;
        for (int i = 0; i < 170; ++i) longName += "Ж";
        t.setText("Name", longName);
        t.setText("Schet", "40702810400000000001");
        t.setText("Bik", "044525225");
        t.post();
        t.close();
    }
    const std::string sprKlidPath = (dir / "SPRKLID.DBF").string();
    xbase::DbfTable::create(sprKlidPath, fieldDefinitions(TableId::SprKlid));
    xbase::DbfTable sprKlid(sprKlidPath);
    EXPECT_EQ(ConvertPartners(partners, sprKlid), 1);
    EXPECT_FALSE(sprKlid.isOpen());
    sprKlid.open();
    sprKlid.first();
    EXPECT_EQ(sprKlid.text("INNPL"), "7701234567");
    std::string kept;
    for (int i = 0; i < 159; ++i) kept += "Ж";
    EXPECT_EQ(sprKlid.text("NAMEPL"), kept);
    EXPECT_EQ(sprKlid.text("NSCHPL"), "40702810400000000001");
    EXPECT_EQ(sprKlid.text("MFOPL"), "044525225");
    sprKlid.close();

    // A file without the partner fields: the error reaches the caller, the tables are closed.
    xbase::DbfTable::create((dir / "other.dbf").string(), std::vector<std::string>{"A;C;1;0"});
    EXPECT_THROW(ConvertPartners(dir / "other.dbf", sprKlid), Error);
    EXPECT_FALSE(sprKlid.isOpen());

    // The menu's commands say what they did, or what is wrong, in the user's words.
    ScriptedPrompt prompt;
    ConvertPartnersCommand(partners, sprKlid, prompt);
    ConvertPartnersCommand(dir / "other.dbf", sprKlid, prompt);
    ASSERT_EQ(prompt.messages().size(), 2u);
    EXPECT_EQ(prompt.messages()[0].caption, "Конвертация");
    EXPECT_EQ(prompt.messages()[0].text,
              "Конвертация справочника партнеров завершена.\n"
              "Добавлено записей в справочник партнеров: 1.");
    EXPECT_EQ(prompt.messages()[1].text,
              "Конвертация справочника партнеров не выполнена.\nВ файле other.dbf нет поля Inn: "
              "это не таблица, которую можно конвертировать сюда");
    for (const PromptMessage& m : prompt.messages()) {
        EXPECT_EQ(m.text.find("ConvertTable"), std::string::npos) << m.text;
    }

    // The archive: common fields copied, the sending fields emptied.
    const std::string oldArchive = (dir / "old.dbf").string();
    xbase::DbfTable::create(oldArchive, std::vector<std::string>{"NPP;N;6;0", "SOOB1;C;1;0",
                                                                 "NPACH;N;3;0", "EXTRA;C;5;0"});
    {
        xbase::DbfTable t(oldArchive);
        t.open();
        t.append();
        t.setInteger("NPP", 77);
        t.setText("SOOB1", "3");
        t.setInteger("NPACH", 5);
        t.setText("EXTRA", "x");
        t.post();
        t.close();
    }
    const std::string adokPath = (dir / "ADOK.DBF").string();
    xbase::DbfTable::create(adokPath, fieldDefinitions(TableId::ADok));
    xbase::DbfTable adok(adokPath);
    EXPECT_EQ(ConvertArchive(oldArchive, adok), 1);
    ConvertArchiveCommand(oldArchive, adok, prompt);
    ASSERT_EQ(prompt.messages().size(), 3u);
    EXPECT_EQ(prompt.messages()[2].text,
              "Конвертация архива платежных документов завершена.\n"
              "Добавлено документов в архив: 1.");
    ConvertArchiveCommand(dir / "нет.dbf", adok, prompt);
    ASSERT_EQ(prompt.messages().size(), 4u);
    EXPECT_EQ(prompt.messages()[3].text.rfind(
                  "Конвертация архива платежных документов не выполнена.\n", 0),
              0u);
    adok.open();
    adok.first();
    EXPECT_EQ(adok.integer("NPP"), 77);
    adok.next();
    EXPECT_EQ(adok.integer("NPP"), 77);  // converted twice
    EXPECT_TRUE(adok.text("SOOB1").empty());
    EXPECT_TRUE(adok.text("NPACH").empty());
    adok.close();
}

struct DmFixture {
    DmFixture() {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        dm.AssignTablePaths(ws.layout);
    }
    Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
};

TEST(InformationCheck, CreatesPacksAndClosesTheProgress) {
    DmFixture f;
    std::vector<int> kinds;
    std::vector<std::string> packed;
    InformationCheckSeams seams;
    seams.createMissingTables = [&](int kind) { kinds.push_back(kind); };
    seams.packTable = [&](xbase::DbfTable& t, bool doPack) {
        EXPECT_TRUE(doPack);
        packed.push_back(t.name());
        // DOK had two deleted records, the bank directory's index was behind.
        if (t.name() == "DDok") return PackOutcome{2, true};
        return PackOutcome{0, t.name() == "DBank"};
    };
    seams.pause = [](std::chrono::milliseconds) {};
    f.dm.DSprMain.open();  // an open table is closed first
    InformationCheck(InformationCheckTables::of(f.dm), f.prompt, false, seams);
    EXPECT_FALSE(f.dm.DSprMain.isOpen());
    EXPECT_EQ(kinds, (std::vector<int>{0, 11}));
    EXPECT_EQ(packed, (std::vector<std::string>{"dSprKlid", "DBank", "DDok", "DArxDok", "DSDok",
                                                "DBankDok", "DSprNazPlt", "DOtkaz"}));
    EXPECT_EQ(f.prompt.events().front(), "progress begin \"Проверка информации\" Проверка данных");
    // The window closes, then the check says what it did.
    const std::vector<std::string>& ev = f.prompt.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.end()[-3], "progress end");
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages().back().icon, PromptIcon::Information);
    EXPECT_EQ(f.prompt.messages().back().caption, "Проверка информации");
    EXPECT_EQ(f.prompt.messages().back().text,
              "Проверка информации завершена.\nПроверено таблиц: 8\nПереиндексировано таблиц: "
              "2\nУдалено записей, помеченных на удаление: 2");

    kinds.clear();
    InformationCheck(InformationCheckTables::of(f.dm), f.prompt, true, seams);
    EXPECT_EQ(kinds, (std::vector<int>{0, 11, 10}));

    // A failing pack still closes the progress window, and says nothing of a finish.
    seams.packTable = [](xbase::DbfTable&, bool) -> PackOutcome { throw SharingError("занято"); };
    const std::size_t said = f.prompt.messages().size();
    EXPECT_THROW(InformationCheck(InformationCheckTables::of(f.dm), f.prompt, true, seams),
                 SharingError);
    EXPECT_FALSE(f.prompt.progressActive());
    EXPECT_EQ(f.prompt.messages().size(), said);
}

class FakeSummary : public ReceptionSummary {
  public:
    std::vector<std::string> calls;
    void showWithoutWaiting() override { calls.push_back("show"); }
    void hideWindow() override { calls.push_back("hide"); }
    void setStatus(const std::string& t) override { calls.push_back("status " + t); }
    void setGauge(int p) override { calls.push_back("gauge " + std::to_string(p)); }
    void showOutcome(bool errors) override { calls.push_back(errors ? "errors" : "ok"); }
    void showCloseButton() override { calls.push_back("close button"); }
    void showModal() override { calls.push_back("modal"); }
};

TEST(ReceptionCheck, AlwaysEndsWithAnOutcome) {
    ScriptedPrompt prompt;
    RunState state;
    state.FilesToSend.emplace(std::vector<std::string>{"a.z#z"});
    bool errors = true;
    FakeSummary ok;
    ReceptionCheck(
        state, errors, ok, [&] { EXPECT_FALSE(errors); }, prompt);
    EXPECT_TRUE(state.FilesToSend->empty());
    EXPECT_EQ(ok.calls, (std::vector<std::string>{"show", "hide",
                                                  "status Проверка каталога приема завершена на",
                                                  "gauge 100", "ok", "close button", "modal"}));

    FakeSummary marked;
    ReceptionCheck(
        state, errors, marked, [&] { errors = true; }, prompt);
    EXPECT_EQ(marked.calls[4], "errors");

    FakeSummary failed;
    ReceptionCheck(
        state, errors, failed, [] { throw Error("Файл испорчен"); }, prompt);
    EXPECT_EQ(failed.calls[4], "errors");
    EXPECT_EQ(failed.calls.back(), "modal");
    EXPECT_EQ(prompt.messages().back().text, "Файл испорчен");
}

TEST(Shortcut, ProposedFolderAndDesktopEntry) {
    TempDir dir;
    EXPECT_EQ(proposeWorkspaceFolder(dir.path()), dir / "DATA1");
    fs::create_directory(dir / "DATA1");
    EXPECT_EQ(proposeWorkspaceFolder(dir.path()), dir / "DATA2");

    const auto link = CreateDesktopShortcut("/opt/lv/LV", "Фирма \"Два\"/Склад", "/opt/lv",
                                            "/home/u/Мои данные/$x\\", dir / "Desktop");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->filename().string(), "Фирма \"Два\"_Склад.desktop");
    const std::string text = readFile(*link);
    EXPECT_NE(text.find("Name=Фирма \"Два\"/Склад\n"), std::string::npos) << text;
    // The folder stays one argument, blanks and all.
    EXPECT_NE(text.find("Exec=\"/opt/lv/LV\" \"/home/u/Мои данные/\\\\$x\\\\\\\\\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Path=/opt/lv\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(link->c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(Shortcut, TheDialogsChecks) {
    EXPECT_FALSE(checkShortcutRequest({"Фирма", "/data/firm/"}));
    const auto noName = checkShortcutRequest({"  ", "/data/firm/"});
    ASSERT_TRUE(noName);
    EXPECT_EQ(noName->text, "Не указано название ярлыка!");
    EXPECT_TRUE(noName->nameField);
    const auto noFolder = checkShortcutRequest({"Фирма", ""});
    ASSERT_TRUE(noFolder);
    EXPECT_EQ(noFolder->text, "Не указан каталог для данных!");
    EXPECT_FALSE(noFolder->nameField);
}

TEST(Shortcut, CommandRemovesTheLinkWhenTheWorkspaceFails) {
    Workspace ws;
    TempDir desk;
    ScriptedPrompt prompt;
    ShortcutRequest seen;
    const auto ask = [&](const ShortcutRequest& p) {
        seen = p;
        return std::optional<ShortcutRequest>(ShortcutRequest{"Новая фирма", "/tmp/x/"});
    };
    CreateShortcutCommand(ws.layout, ws.layout.programDir / "LV", desk.path(), prompt, ask,
                          [](const fs::path&, const fs::path&) { return false; });
    EXPECT_EQ(seen.name, "Новый ярлык ЛВ");
    EXPECT_EQ(seen.dataFolder, (ws.layout.programDir / "DATA1").string() + "/");
    EXPECT_FALSE(fs::exists(desk / "Новая фирма.desktop"));
    EXPECT_EQ(prompt.messages().back().text, "Не могу создать ярлык <Новая фирма>");

    fs::path seededFrom;
    CreateShortcutCommand(ws.layout, ws.layout.programDir / "LV", desk.path(), prompt, ask,
                          [&](const fs::path& from, const fs::path&) {
                              seededFrom = from;
                              return true;
                          });
    EXPECT_TRUE(fs::exists(desk / "Новая фирма.desktop"));
    EXPECT_EQ(seededFrom, ws.layout.dataRoot);
    EXPECT_EQ(prompt.messages().back().text, "Ярлык <Новая фирма> успешно создан");
    EXPECT_EQ(prompt.messages().back().caption, "Внимание");
}

}  // namespace
}  // namespace lv::core
