#include "rubdocs/directories/directory_defaults.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows readRows(data::Dataset& ds) {
    data::OpenForScope open(ds);
    Rows rows;
    for (ds.first(); !ds.eof(); ds.next()) rows.emplace_back(ds.text("KOD"), ds.text("TEXT"));
    return rows;
}

Rows expectedRows(const char* table) {
    Rows rows;
    for (const DirectoryRow& r : DefaultDirectoryRows(table)) {
        // A code of blanks reads back as empty; a leading blank stays.
        std::string kod = r.kod;
        if (kod.find_first_not_of(' ') == std::string::npos) kod.clear();
        rows.emplace_back(kod, r.text);
    }
    return rows;
}

TEST(DirectoryDefaults, NewDirectoriesGetTheStandardRowsInOrderOnce) {
    testing::DocWorkspace w;
    const std::pair<xbase::DbfTable*, const char*> dirs[] = {{&w.dm.DSprOsnov, "SPROSNOV.DBF"},
                                                             {&w.dm.DSprTip, "SPRTIP.DBF"},
                                                             {&w.dm.DSprStat, "SPRSTAT.DBF"}};
    for (const auto& [table, name] : dirs) {
        SCOPED_TRACE(name);
        FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), name);
        EXPECT_FALSE(table->isOpen());
        EXPECT_EQ(readRows(*table), expectedRows(name));
        const std::string before = readFile(table->path());
        FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), name);
        EXPECT_EQ(readFile(table->path()), before) << "a second start changes nothing";
    }
    EXPECT_EQ(DefaultDirectoryRows("SPROSNOV.DBF").size(), 11u);
    EXPECT_EQ(DefaultDirectoryRows("SPRTIP.DBF").size(), 8u);
    EXPECT_EQ(DefaultDirectoryRows("sprstat.dbf").size(), 20u);
    EXPECT_EQ(expectedRows("SPRSTAT.DBF").back().second,
              "организации и их филиалы, оформившие расчетный документ на перечисление "
              "средств, удержанных из дохода должника физ. лица");
}

TEST(DirectoryDefaults, UserRowsStayAndDeletedStandardRowsReturn) {
    testing::DocWorkspace w;
    xbase::DbfTable& osnov = w.dm.DSprOsnov;
    FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), "SPROSNOV.DBF");
    {
        data::OpenForScope open(osnov);
        for (osnov.first(); !osnov.eof(); osnov.next()) {
            const std::string kod = osnov.text("KOD");
            if (kod == "ТР") {
                osnov.deleteRecord();
                break;
            }
        }
        for (osnov.first(); !osnov.eof(); osnov.next()) {
            if (osnov.text("KOD") == "ТП") {
                osnov.edit();
                osnov.setText("KOD", "тп");  // typed in another letter case
                osnov.setText("TEXT", "текущие платежи");
                osnov.post();
            }
        }
        osnov.append();
        osnov.setText("KOD", "ЮЮ");
        osnov.setText("TEXT", "свой код");
        osnov.post();
    }
    FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), "SPROSNOV.DBF");
    const Rows rows = readRows(osnov);
    auto count = [&](const std::string& kod) {
        return std::count_if(rows.begin(), rows.end(), [&](auto& r) { return r.first == kod; });
    };
    EXPECT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.back(),
              Rows::value_type("ТР", "погашение задолженности по требованию об уплате налогов"));
    EXPECT_EQ(count("тп"), 1);
    EXPECT_EQ(count("ТП"), 0);
    EXPECT_NE(std::find(rows.begin(), rows.end(), Rows::value_type("тп", "текущие платежи")),
              rows.end());
    EXPECT_EQ(count("ЮЮ"), 1);
}

TEST(DirectoryDefaults, OtherNamesDoNothingAndErrorsAreWrapped) {
    testing::DocWorkspace w;
    const std::string before = readFile(w.dm.DSprKlass.path());
    FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), "SPRKLASS.DBF");
    EXPECT_EQ(readFile(w.dm.DSprKlass.path()), before);

    std::filesystem::remove(w.dm.DSprTip.path());
    try {
        FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), "SPRTIP.DBF");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка при анализе данных: \n", 0), 0u) << e.what();
    }
    EXPECT_FALSE(w.dm.DSprTip.isOpen());
}

TEST(DirectoryDefaults, AppendErrorsNameTheTable) {
    testing::DocWorkspace w;
    xbase::DbfTable& tip = w.dm.DSprTip;
    tip.setReadOnly(true);
    tip.open();
    try {
        AddDirectoryRow(tip, "SPRTIP.DBF", "НС", "уплата налога или сбора");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка добавления данных в SPRTIP.DBF: ", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(tip.isEditing());
    tip.close();
}

TEST(DocKindName, NamesOfTheKinds) {
    const std::pair<const char*, const char*> cases[] = {
        {"01", "Платежное поручение"},  {"02", "Платежное требование"},
        {"03", "Денежный чек"},         {"04", "Объявление на взнос наличными"},
        {"05", "Требование-поручение"}, {"06", "Инкассовое поручение"},
        {"07", "Расчетный чек"},        {"08", "Аккредитив"},
        {"09", "Мемориальный ордер"},   {"16", "Платежный ордер"},
        {"17", "Банковский ордер"},     {"10", "Платежное поручение"},
        {"", "Платежное поручение"},
    };
    for (const auto& [kod, name] : cases) EXPECT_EQ(DocKindName(kod), name) << kod;
}

}  // namespace
}  // namespace lv::rubdocs
