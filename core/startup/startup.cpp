#include "core/startup/startup.h"

#include <exception>
#include <system_error>
#include <thread>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/startup/not_built.h"
#include "core/storage/table_creation.h"
#include "core/users/users_table.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

IniFile loadStartupIniQuietly(const fs::path& path) {
    IniFile ini;
    try {
        ini.load(path);
    } catch (const Error&) {
        // Unreadable settings read as defaults.
    }
    return ini;
}

// Deletes the files of `dir` for which `pick` holds; failures are ignored.
template <class Pick>
void deleteFiles(const fs::path& dir, Pick pick) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_directory(sec) || !pick(it->path().filename().string())) continue;
        fs::remove(it->path(), sec);
    }
}

int defaultFieldWidth(const std::string& field, xbase::DbfTable& table) {
    data::OpenForScope open(table);
    const int i = table.fieldIndex(field);
    return i < 0 ? 0 : table.fieldDefs()[static_cast<std::size_t>(i)].length;
}

}  // namespace

Startup::Startup(TDM& dm, Prompt& prompt, StartupWindows& windows, StartupSeams seams)
    : dm_(dm), prompt_(prompt), windows_(windows), seams_(std::move(seams)) {}

void Startup::createMissingTables(int kind) {
    if (seams_.createMissingTables) {
        seams_.createMissingTables(kind);
    } else {
        core::createMissingTables(dm_.layout(), kind);
    }
}

void Startup::upgradeTable(int kind) {
    if (seams_.upgradeTable) seams_.upgradeTable(kind);
}

bool Startup::widthDiffers(xbase::DbfTable& table, const char* field, int width) {
    return (seams_.fieldWidth ? seams_.fieldWidth(field, table)
                              : defaultFieldWidth(field, table)) != width;
}

void Startup::closeAll() {
    for (xbase::DbfTable* t : dm_.tables()) data::closeQuietly(*t);
}

StartupOutcome Startup::FormCreate() {
    Step step = Step::End;
    try {
        step = openingSteps();
    } catch (const Error& e) {
        closeAll();
        if (titleShown_) windows_.hideTitle();
        titleShown_ = false;
        prompt_.error("Ошибка", e.what());
        return {false, 1};
    }
    if (step != Step::Go) {
        closeAll();
        return {false, step == Step::EndFailedLogin ? 1 : 0};
    }

    // 17-22: the tables are checked under the progress window; the closing steps always run,
    // and what failed is shown once the window is gone.
    std::vector<std::string> errors;
    {
        ProgressScope progress(prompt_, "Инициализация программы", "Проверка данных");
        try {
            checkTables();
        } catch (const Error& e) {
            closeAll();
            errors.emplace_back(e.what());
        }
        try {
            closingSteps();
        } catch (const Error& e) {
            closeAll();
            errors.emplace_back(e.what());
        }
    }
    for (const std::string& text : errors) prompt_.error("Ошибка", text);

    // 23.
    state_.FilesToSend.emplace();
    return {true, 0};
}

Startup::Step Startup::openingSteps() {
    const DirectoryLayout& l = dm_.layout();
    // 1. Placement and caption.
    windows_.restorePlacement(l.mainIni, l.startFormSection());
    windows_.setCaption(kMainCaption);

    // 2.
    dm_.AssignTablePaths(l);

    // 3. SPRMAIN of an older layout; whether the client has registered yet.
    if (widthDiffers(dm_.DSprMain, "NPP", 6)) upgradeTable(7);
    {
        data::OpenForScope open(dm_.DSprMain);
        dm_.DSprMain.first();
        state_.FirstStart = trimmed(dm_.DSprMain.text("NSCHPL")) == kUnregisteredAccount;
    }

    // 4. CURMAIN.
    if (!findExisting(l.basesDir, "CurMain.dbf")) createMissingTables(14);
    if (widthDiffers(dm_.dCurMain, "FULLNAME", 254) || widthDiffers(dm_.dCurMain, "CUR", 3) ||
        widthDiffers(dm_.dCurMain, "OKPOPL", 10)) {
        upgradeTable(14);
    }

    // 5. The key medium.
    if (seams_.checkKeyDiskette) {
        if (!seams_.checkKeyDiskette(state_)) return Step::End;
    } else {
        state_.CryptoMode = CryptoMode::NoKeys;
    }

    // 6. The crypto library must work in crypto mode 2.
    if (state_.CryptoMode == CryptoMode::Gost && seams_.selfTest && seams_.selfTest() < 0) {
        prompt_.error("Ошибка", "Ошибка инициализации криптобиблиотеки \"libcrypt\"");
        return Step::End;
    }

    // 7. Help. (8: dates are always shown dd.mm.yyyy, whatever the regional settings.)
    windows_.setHelpFile(findExisting(l.programDir, "LV.hlp"));

    // 9. Registration of a new client.
    if (state_.FirstStart) {
        if (seams_.showRegistration && !seams_.showRegistration()) return Step::End;
        if (seams_.processRegistrationFiles) seams_.processRegistrationFiles();
    }

    // 10.
    if (!findExisting(l.basesDir, "Bank.dbf")) createMissingTables(12);

    // 11. The settings of a new client.
    if (state_.FirstStart) {
        if (seams_.showSettings && !seams_.showSettings()) return Step::End;
        prompt_.warning("Внимание",
                        "При первом сеансе связи с банком необходимо запросить полный "
                        "справочник банков!");
    }

    // 12. SPRMAIN stays open until step 16.
    xbase::DbfTable& sprMain = dm_.DSprMain;
    sprMain.open();
    sprMain.first();
    windows_.setCaption(std::string(kMainCaption) + " (" + trimmed(sprMain.text("PLAT1")) + ")");

    // 13. Login.
    // Admin on the table shipped with the program chooses a password of the workspace's own.
    if (!dm_.Login(windows_) || !FirstAdminLogin(dm_.DSecurity, prompt_, dm_.loggedUser(),
                                                 [this](const std::string& digest) {
                                                     return windows_.askNewAdminPassword(digest);
                                                 })) {
        data::closeQuietly(dm_.DSecurity);
        sprMain.close();
        return Step::EndFailedLogin;
    }

    // 14-15. The working date, under the title picture.
    windows_.showTitle();
    titleShown_ = true;
    const std::optional<Date> workDate = windows_.askWorkDate();
    windows_.hideTitle();
    titleShown_ = false;
    if (!workDate) {
        sprMain.close();
        return Step::End;
    }
    state_.WorkDate = *workDate;

    // 16.
    state_.NewDay = sprMain.date("DATWH") != state_.WorkDate;
    const IniFile mainIni = loadStartupIniQuietly(l.mainIni);
    state_.ShowSrokPlt = mainIni.readInteger("Config", "NeedSrokPlt", 0) == 1;
    state_.Reindex = mainIni.readInteger("Config", "StartIndex", 0) == 1 || state_.NewDay;
    windows_.setupMenus();
    sprMain.close();
    return Step::Go;
}

void Startup::checkTables() {
    const DirectoryLayout& l = dm_.layout();
    // 18. Every missing table.
    prompt_.progressLabel("Создание баз");
    prompt_.progressPercent(5);
    createMissingTables(0);
    data::closeQuietly(dm_.dCurMain);

    // 19. Tables of an older layout are rebuilt.
    struct WidthCheck {
        xbase::DbfTable* table;
        const char* field;
        int width;
        int kind;
    };
    const WidthCheck checks[] = {
        {&dm_.DSprKlass, "KOD", 20, 1}, {&dm_.DDok, "NPP", 6, 2},     {&dm_.DBankDok, "NPP", 6, 3},
        {&dm_.DArxDok, "NPP", 6, 4},    {&dm_.DArxBDok, "NPP", 6, 5}, {&dm_.DSDok, "NPP", 6, 6},
    };
    for (const WidthCheck& c : checks) {
        if (widthDiffers(*c.table, c.field, c.width)) upgradeTable(c.kind);
    }
    if (widthDiffers(dm_.dCurDoc, "CLACC", 20) || widthDiffers(dm_.dCurDoc, "OKPOPL", 10)) {
        upgradeTable(8);
    }
    if (widthDiffers(dm_.DBank, "NOIZM", 15)) upgradeTable(12);
    if (widthDiffers(dm_.dSprKlid, "Okato", 11)) upgradeTable(9);
    // The old files an upgrade keeps are not needed once the start-up got this far.
    const auto oldCopy = [](const std::string& name) { return !name.empty() && name[0] == '#'; };
    deleteFiles(l.basesDir, oldCopy);
    deleteFiles(l.arhivDir, oldCopy);

    // 20. Index tags and pack.
    prompt_.progressLabel("Создание индексов");
    prompt_.progressPercent(10);
    const bool newDay = state_.NewDay;
    const bool reindex = state_.Reindex;
    indexStep(dm_.dSprKlid, true, newDay);
    prompt_.progressPercent(15);
    indexStep(dm_.DBank, reindex, newDay);
    prompt_.progressPercent(25);
    if (seams_.createIndexTags) seams_.createIndexTags(dm_.DDok, true);
    try {
        if (seams_.packTable) seams_.packTable(dm_.DDok, newDay);
    } catch (const Error&) {
        // Another program holding DOK only postpones its pack to the next start.
    }
    prompt_.progressPercent(35);
    indexStep(dm_.dCurDoc, true, newDay);
    prompt_.progressPercent(45);
    indexStep(dm_.DSprKlass, true, newDay);
    prompt_.progressPercent(50);
    indexStep(dm_.DArxDok, reindex, reindex);
    prompt_.progressPercent(70);
    indexStep(dm_.DBankDok, reindex, reindex);
    prompt_.progressPercent(80);
    indexStep(dm_.DArxBDok, reindex, reindex);
    prompt_.progressPercent(85);
    const std::pair<xbase::DbfTable*, const char*> directories[] = {
        {&dm_.DSprOsnov, "SPROSNOV.DBF"},
        {&dm_.DSprTip, "SPRTIP.DBF"},
        {&dm_.DSprStat, "SPRSTAT.DBF"}};
    const int directoryGauge[] = {90, 95, 97};
    for (std::size_t i = 0; i < std::size(directories); ++i) {
        indexStep(*directories[i].first, true, newDay);
        if (seams_.fillDefaultDirectoryRows) seams_.fillDefaultDirectoryRows(directories[i].second);
        prompt_.progressPercent(directoryGauge[i]);
    }
    indexStep(dm_.DSDok, true, newDay);
    indexStep(dm_.dQueryDoc, true, newDay);
    prompt_.progressPercent(100);

    // 21.
    const auto second = std::chrono::milliseconds(1000);
    if (seams_.pause) {
        seams_.pause(second);
    } else {
        std::this_thread::sleep_for(second);
    }
}

void Startup::indexStep(xbase::DbfTable& table, bool rebuild, bool doPack) {
    if (seams_.createIndexTags) seams_.createIndexTags(table, rebuild);
    if (seams_.packTable) seams_.packTable(table, doPack);
}

void Startup::closingSteps() {
    const DirectoryLayout& l = dm_.layout();
    // 22. Index files of other xBase programs do not belong in the workspace.
    const auto mdx = [](const std::string& name) { return matchMask("*.MDX", name); };
    deleteFiles(l.basesDir, mdx);
    deleteFiles(l.arhivDir, mdx);

    xbase::DbfTable& sprMain = dm_.DSprMain;
    data::OpenForScope open(sprMain);
    sprMain.first();
    // A day change that fails is repeated at the next start (the day is not written); the run
    // goes on all the same, and file names and the FTP login are made from the client's code.
    std::exception_ptr dayChangeFailure;
    if (state_.NewDay) {
        prompt_.progressLabel("Переход на новый день");
        prompt_.progressPercent(100);
        try {
            if (seams_.startNewDay) seams_.startNewDay(state_);
            sprMain.first();
            if (sprMain.isEmpty()) {
                sprMain.append();
            } else {
                sprMain.edit();
            }
            sprMain.setDate("DATWH", state_.WorkDate);
            sprMain.setInteger("NPACH", 0);
            sprMain.setInteger("NDOK", 0);
            sprMain.post();
        } catch (const Error&) {
            dayChangeFailure = std::current_exception();
            if (sprMain.isOpen() && sprMain.state() != data::DatasetState::Browse) sprMain.cancel();
            if (!sprMain.isOpen()) sprMain.open();
            sprMain.first();
        }
    }
    state_.ClientCode = sprMain.text("KODB");
    if (seams_.writeClientCfg) seams_.writeClientCfg(sprMain);
    prompt_.progressPercent(100);
    if (dayChangeFailure) std::rethrow_exception(dayChangeFailure);
}

int countUnsentDocuments(data::Dataset& dok) {
    data::OpenForScope open(dok);
    auto* table = dynamic_cast<xbase::DbfTable*>(&dok);
    if (table != nullptr && table->filterText().empty() && !table->isFiltered()) {
        // The table's own filter tests the state's byte in each record as it lies in the file, in
        // the order of the file (read in blocks), so no row is decoded; the table's order and
        // current row are left as they were.
        const std::string order = table->indexName();
        const data::Bookmark here = table->isEmpty() ? 0 : table->bookmark();
        const auto restore = [&] {
            table->setFilterText("");
            table->setIndexName(order);
            if (here != 0) table->gotoBookmark(here);
        };
        int count = 0;
        try {
            table->setIndexName("");
            table->setFilterText(statusCondition(DocStatus::Formed));
            for (table->first(); !table->eof() && !table->isEmpty(); table->next()) ++count;
        } catch (...) {
            restore();
            throw;
        }
        restore();
        return count;
    }
    const int soob1 = dok.requireField(dokf::SOOB1);
    int count = 0;
    for (dok.first(); !dok.eof(); dok.next()) {
        if (isStatus(dok.value(soob1).asText(), DocStatus::Formed)) ++count;
    }
    return count;
}

bool FormCloseQuery(data::Dataset& dok, Prompt& prompt,
                    const std::function<PromptButton()>& showExitDialog,
                    const std::function<void()>& backup) {
    int unsent = 0;
    try {
        unsent = countUnsentDocuments(dok);
    } catch (const Error& e) {
        // A table that cannot be read must not keep the user from leaving: say so and go on.
        prompt.error("Ошибка", e.what());
    }
    if (unsent > 0) {
        prompt.beep();
        const PromptButton answer =
            prompt.ask(PromptIcon::Error, "Внимание",
                       "Обнаружено " + std::to_string(unsent) +
                           " сформированных, но неотправленных документов\n"
                           "Вы действительно хотите выйти из программы?\n"
                           "Нажмите (ДА) для выхода из программы или (НЕТ) для продолжения работы.",
                       PromptButton::Yes | PromptButton::No, PromptButton::No);
        if (answer != PromptButton::Yes) return false;
    }
    switch (showExitDialog()) {
        case PromptButton::Yes:
            if (!backup) {  // leaving as if a copy had been made would lose the user's copy
                sayNotBuilt(prompt, kBackupNotBuiltText);
                return false;
            }
            try {
                backup();
            } catch (const Error& e) {
                prompt.error("Ошибка", e.what());
                return false;
            }
            return true;
        case PromptButton::No:
            return true;
        default:
            return false;
    }
}

}  // namespace lv::core
