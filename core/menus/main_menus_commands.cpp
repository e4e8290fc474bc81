/*
 * Implements the commands the main window runs itself: DBF record copying, the two conversions,
 * the information check, the reception check and desktop-shortcut creation. The record loops all
 * go through appendFromEach, which cancels a half-written record and rethrows. Conversions open
 * their source file through ConversionSource, and the runConversion wrapper turns the outcome into
 * a user message. Steps that other units own come in as std::function arguments or the
 * InformationCheckSeams overrides, so tests can replace them.
 */
#include "core/menus/main_menus_commands.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// A field the dataset lacks is skipped silently instead of raising an error.
void setIfPresent(data::Dataset& ds, std::string_view field, const data::Value& v) {
    const int i = ds.fieldIndex(field);
    if (i >= 0) ds.setValue(i, v);
}

// Appends a target record for each source record from the first, at most `limit` of them (0: no
// limit), each filled by `fill` and written by `post` (the target's post() when empty); a record
// that fails is cancelled and the failure goes on. `appended` counts the records written.
void appendFromEach(data::Dataset& source, data::Dataset& target, int limit, int& appended,
                    const std::function<void()>& fill, const std::function<void()>& post = {}) {
    // The limit is checked against `appended` as passed in, so the caller must reset it;
    // CopyRecords sets count to 0 before getting here.
    for (source.first(); !source.eof() && (limit == 0 || appended < limit); source.next()) {
        target.append();
        try {
            fill();
            if (post) {
                post();
            } else {
                target.post();
            }
        } catch (...) {
            // Cancels the appended record left in edit mode, so a failed row is not posted later;
            // the exception still reaches the caller, and the rows posted before it stay.
            if (target.isEditing()) target.cancel();
            throw;
        }
        ++appended;
    }
}

// The table file a conversion reads, opened read-only together with the target; both are
// closed when it goes, whatever happens.
class ConversionSource {
  public:
    // `needed`: the fields the conversion reads, each said by name when the file lacks it.
    ConversionSource(const fs::path& file, xbase::DbfTable& target,
                     std::initializer_list<const char*> needed = {})
        : table(file.string(), file.filename().string()), closed_({&table, &target}) {
        // Member order matters: `table` is built before `closed_`, which takes its address. If a
        // needed field is missing, the throw still destroys `closed_`, and that closes both
        // tables.
        table.setReadOnly(true);
        table.open();
        for (const char* field : needed) {
            if (!table.hasField(field)) {
                throw Error("В файле " + file.filename().string() + " нет поля " + field +
                            ": это не таблица, которую можно конвертировать сюда");
            }
        }
        // The target is opened only after the source passed its field checks.
        if (!target.isOpen()) target.open();
    }

    xbase::DbfTable table;

  private:
    data::ClosedAtScopeEnd closed_;
};

}  // namespace

bool CopyRecords(data::Dataset* source, data::Dataset& target, int maxCount,
                 const std::vector<std::string>& mappings, int& count) {
    // Reset first so that every return, including the null-source one, leaves count meaningful.
    count = 0;
    if (source == nullptr) return false;
    data::OpenForScope openSource(*source);
    data::OpenForScope openTarget(target);

    std::vector<std::pair<int, int>> fields;
    for (const std::string& line : mappings) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string from = trimmed(std::string_view(line).substr(0, eq), Blanks::SpaceTab);
        const std::string to = trimmed(std::string_view(line).substr(eq + 1), Blanks::SpaceTab);
        if (from.empty() || to.empty()) continue;
        // Example: "  Inn = INNPL" maps source field Inn to target INNPL, while "Name=" is
        // skipped. requireField raises before anything is copied if either name is missing.
        fields.emplace_back(source->requireField(from), target.requireField(to));
    }
    // A negative maxCount still validates every mapping before returning true with count 0.
    if (maxCount < 0) return true;

    const bool hasState = target.hasField(dokf::SOOB1);
    // A document row keeps only what the document says: whatever the source maps into the
    // state, the marks, the numbers, the keys or the controller's signature is cleared again.
    std::vector<int> ownFields;
    if (hasState) {
        for (int i = 0; i < target.fieldCount(); ++i) {
            const std::string& name = target.fieldDefs()[static_cast<std::size_t>(i)].name;
            // Field names are compared case-insensitively with dokf::kContentFields; every other
            // target field is collected for clearing.
            const bool content =
                std::any_of(std::begin(dokf::kContentFields), std::end(dokf::kContentFields),
                            [&](const char* f) { return equalNoCase(name, f); });
            if (!content) ownFields.push_back(i);
        }
    }
    appendFromEach(
        *source, target, maxCount, count,
        [&] {
            for (const auto& [from, to] : fields) target.setValue(to, source->value(from));
            // Runs after the mapped values, so it overrides anything the source mapped into a
            // non-content field.
            for (const int i : ownFields) target.setValue(i, data::Value());
        },
        [&] {
            if (hasState) {
                // For a document table, SetDocumentState with Imported takes the place of
                // target.post().
                SetDocumentState(target, DocStatus::Imported);
            } else {
                target.post();
            }
        });
    return true;
}

int ConvertPartners(const fs::path& sourceFile, xbase::DbfTable& sprKlid) {
    // The four names make a file without Inn, Name, Schet or Bik fail with a message naming the
    // file and the field.
    ConversionSource converted(sourceFile, sprKlid, {"Inn", "Name", "Schet", "Bik"});
    xbase::DbfTable& source = converted.table;
    // Field indexes are resolved once, outside the per-record lambda.
    const int inn = source.requireField("Inn");
    const int name = source.requireField("Name");
    const int schet = source.requireField("Schet");
    const int bik = source.requireField("Bik");
    int appended = 0;
    appendFromEach(source, sprKlid, 0, appended, [&] {
        sprKlid.setValue("INNPL", source.value(inn));
        // The name is cut to a 160-character UTF-8 prefix before it is stored as text.
        sprKlid.setText("NAMEPL", std::string(utf8Prefix(source.value(name).asText(), 160)));
        sprKlid.setValue("NSCHPL", source.value(schet));
        sprKlid.setValue("MFOPL", source.value(bik));
    });
    return appended;
}

namespace {

// Runs a conversion and says what came of it: the rows added, or what went wrong, in the
// user's words.
void runConversion(Prompt& prompt, const char* what, const char* rows,
                   const std::function<int()>& convert) {
    try {
        // Example: three rows added gives the text "…завершена.\nДобавлено записей в справочник
        // партнеров: 3.".
        const int added = convert();
        prompt.info(kConversionCaption, std::string(what) + " завершена.\nДобавлено " + rows +
                                            ": " + std::to_string(added) + ".");
    } catch (const Error& e) {
        prompt.error(kConversionCaption, std::string(what) + " не выполнена.\n" + e.what());
    }
}

}  // namespace

void ConvertPartnersCommand(const fs::path& sourceFile, xbase::DbfTable& sprKlid, Prompt& prompt) {
    runConversion(prompt, "Конвертация справочника партнеров", "записей в справочник партнеров",
                  [&] { return ConvertPartners(sourceFile, sprKlid); });
}

void ConvertArchiveCommand(const fs::path& sourceFile, xbase::DbfTable& adok, Prompt& prompt) {
    runConversion(prompt, "Конвертация архива платежных документов", "документов в архив",
                  [&] { return ConvertArchive(sourceFile, adok); });
}

int ConvertArchive(const fs::path& sourceFile, xbase::DbfTable& adok) {
    ConversionSource converted(sourceFile, adok);
    xbase::DbfTable& source = converted.table;
    std::vector<std::pair<int, int>> fields;
    for (int i = 0; i < source.fieldCount(); ++i) {
        // Fields are paired by name, so a source column the archive lacks is ignored.
        const int to = adok.fieldIndex(source.fieldDefs()[static_cast<std::size_t>(i)].name);
        if (to >= 0) fields.emplace_back(i, to);
    }
    int appended = 0;
    appendFromEach(source, adok, 0, appended, [&] {
        for (const auto& [from, to] : fields) adok.setValue(to, source.value(from));
        // Cleared after the copy, so the values from these source columns never reach ADOK.
        for (const char* f : {"NPPWH", "DATWH", "NPACH", "NPPFOR", "POMETKA", "SOOB1"}) {
            setIfPresent(adok, f, data::Value());
        }
    });
    return appended;
}

InformationCheckTables InformationCheckTables::of(TDM& dm) {
    // The positional order must match the member order of InformationCheckTables, from layout
    // through otkaz.
    return {dm.layout(), dm.DSprMain, dm.dSprKlid, dm.DBank,      dm.DDok,
            dm.DArxDok,  dm.DSDok,    dm.DBankDok, dm.DSprNazPlt, dm.DOtkaz};
}

namespace {

void checkTables(const InformationCheckTables& t, ProgressScope& progress, bool selfDocsShown,
                 const InformationCheckSeams& seams, InformationCheckReport& report) {
    progress.label("Создание баз");
    progress.percent(15);
    // All nine tables are closed before the create and pack steps, sprMain included even though it
    // is not packed.
    for (xbase::DbfTable* table : {&t.sprMain, &t.sprKlid, &t.bank, &t.dok, &t.arxDok, &t.bankDok,
                                   &t.nazPlt, &t.otkaz, &t.sDok}) {
        if (table->isOpen()) table->close();
    }
    const auto create = [&](int kind) {
        if (seams.createMissingTables) {
            seams.createMissingTables(kind);
        } else {
            createMissingTables(t.layout, kind);
        }
    };
    // Kinds 0 and 11 are always created; kind 10 only when selfDocsShown is true.
    create(0);
    create(11);
    if (selfDocsShown) create(10);

    progress.label("Создание индексов");
    progress.percent(25);
    // Each entry pairs a table with the progress percent shown after it. sprMain is absent, so a
    // run counts 8 tables checked.
    const std::pair<xbase::DbfTable*, int> tables[] = {
        {&t.sprKlid, 30}, {&t.bank, 50},    {&t.dok, 75},    {&t.arxDok, 80},
        {&t.sDok, 90},    {&t.bankDok, 95}, {&t.nazPlt, 98}, {&t.otkaz, 100},
    };
    for (const auto& [table, gauge] : tables) {
        // Without a packTable seam the outcome is empty: the table is counted as checked, but
        // nothing is reindexed or removed.
        const PackOutcome done = seams.packTable ? seams.packTable(*table, true) : PackOutcome{};
        ++report.tablesChecked;
        if (done.tagsRebuilt) ++report.tablesReindexed;
        report.recordsRemoved += done.removedRecords;
        progress.percent(gauge);
    }
    const auto second = std::chrono::milliseconds(1000);
    // A one-second pause ends the check, done through the seam in tests and as a real sleep
    // otherwise.
    if (seams.pause) {
        seams.pause(second);
    } else {
        std::this_thread::sleep_for(second);
    }
}

}  // namespace

std::string informationCheckDoneText(const InformationCheckReport& r) {
    return "Проверка информации завершена.\nПроверено таблиц: " + std::to_string(r.tablesChecked) +
           "\nПереиндексировано таблиц: " + std::to_string(r.tablesReindexed) +
           "\nУдалено записей, помеченных на удаление: " + std::to_string(r.recordsRemoved);
}

void InformationCheck(const InformationCheckTables& t, Prompt& prompt, bool selfDocsShown,
                      const InformationCheckSeams& seams) {
    InformationCheckReport report;
    {
        // The inner scope closes the progress window before the information box. If checkTables
        // throws, the window is still closed and no box is shown.
        ProgressScope progress(prompt, "Проверка информации", "Проверка данных");
        checkTables(t, progress, selfDocsShown, seams, report);
    }
    prompt.info(kInformationCheckDoneCaption, informationCheckDoneText(report));
}

void ReceptionCheck(RunState& state, bool& exchangeErrors, ReceptionSummary& window,
                    const std::function<void()>& processReceivedFiles, Prompt& prompt) {
    // FilesToSend may be absent; it is cleared only when present.
    if (state.FilesToSend) state.FilesToSend->clear();
    exchangeErrors = false;
    window.showWithoutWaiting();
    std::string failure;
    try {
        if (processReceivedFiles) processReceivedFiles();
    } catch (const Error& e) {
        failure = e.what();
        exchangeErrors = true;
    }
    // Hiding the window before setting status and outcome lets showModal bring it back in its
    // final form.
    window.hideWindow();
    window.setStatus("Проверка каталога приема завершена на");
    window.setGauge(100);
    window.showOutcome(exchangeErrors);
    window.showCloseButton();
    if (!failure.empty()) prompt.error("Ошибка", failure);
    window.showModal();
}

fs::path proposeWorkspaceFolder(const fs::path& programDir) {
    // Example: if DATA1 and DATA2 exist, DATA3 is proposed. An existence check that fails reports
    // false, so that candidate is proposed.
    for (int n = 1; n <= 1000; ++n) {
        const fs::path candidate = programDir / ("DATA" + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
    return programDir / "DATA1000";
}

namespace {

// A value of a desktop entry: line breaks and other control characters would end the line.
std::string entryValue(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Control characters are dropped, and a backslash becomes two so the desktop-entry value
        // escaping does not eat it.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// One argument of the Exec key: in double quotes, with the characters the quoting reserves
// escaped, and "%" doubled (field codes); the value escaping of entryValue comes on top.
std::string execArgument(std::string_view arg) {
    // Example: the argument a"b% becomes "a\"b%%". entryValue then doubles the backslash, which
    // gives "a\\"b%%" in the Exec line.
    std::string out = "\"";
    for (char c : arg) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string shortcutFileName(std::string name) {
    for (char& c : name) {
        // Replacing "/" keeps the file directly inside desktopDir; for example "a/b" becomes
        // "a_b.desktop".
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    // The names "", "." and ".." get a leading underscore, so "" becomes "_.desktop".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name + ".desktop";
}

}  // namespace

std::optional<fs::path> CreateDesktopShortcut(const fs::path& program, const std::string& linkName,
                                              const fs::path& workDir,
                                              const std::string& dataFolder,
                                              const fs::path& desktopDir) {
    const fs::path file = desktopDir / shortcutFileName(linkName);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += "Name=" + entryValue(linkName) + "\n";
    // The whole Exec line is escaped as one value after each argument is quoted.
    text += "Exec=" + entryValue(execArgument(program.string()) + " " + execArgument(dataFolder)) +
            "\n";
    text += "Path=" + entryValue(workDir.string()) + "\n";
    text += "Icon=" + entryValue(program.string()) + "\n";
    text += "Terminal=false\n";
    try {
        std::error_code ec;
        // A folder that cannot be created is not reported here; the write that follows fails
        // instead.
        fs::create_directories(desktopDir, ec);
        writeFileAtomic(file, text);
        // Execute bits are added to the existing permissions, and a failure here is ignored.
        fs::permissions(file,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
    } catch (const Error&) {
        std::error_code ec;
        fs::remove(file, ec);
        return std::nullopt;
    }
    return file;
}

std::optional<ShortcutRefusal> checkShortcutRequest(const ShortcutRequest& request) {
    // The name is checked before the folder, so a request missing both is refused for the name.
    if (trim(request.name, Blanks::SpaceTab).empty())
        return ShortcutRefusal{"Не указано название ярлыка!", true};
    if (trim(request.dataFolder, Blanks::SpaceTab).empty()) {
        return ShortcutRefusal{"Не указан каталог для данных!", false};
    }
    return std::nullopt;
}

void CreateShortcutCommand(
    const DirectoryLayout& layout, const fs::path& program, const fs::path& desktopDir,
    Prompt& prompt,
    const std::function<std::optional<ShortcutRequest>(const ShortcutRequest& proposal)>& ask,
    const std::function<bool(const fs::path& source, const fs::path& target)>& createWorkspace) {
    const ShortcutRequest proposal{kNewShortcutName,
                                   proposeWorkspaceFolder(layout.programDir).string() + "/"};
    const std::optional<ShortcutRequest> request = ask(proposal);
    if (!request) return;
    const std::optional<fs::path> link = CreateDesktopShortcut(
        program, request->name, layout.programDir, request->dataFolder, desktopDir);
    // A shortcut that could not be written ends the command silently, before any workspace is
    // created.
    if (!link) return;
    bool seeded = false;
    try {
        // A missing createWorkspace counts as a failure, the same as false or an Error.
        seeded = createWorkspace && createWorkspace(layout.dataRoot, fs::path(request->dataFolder));
    } catch (const Error&) {
        seeded = false;
    }
    if (seeded) {
        prompt.info("Внимание", "Ярлык <" + request->name + "> успешно создан");
    } else {
        std::error_code ec;
        // The shortcut is written before seeding, so a failed seed must remove it again.
        fs::remove(*link, ec);
        prompt.error("Ошибка", "Не могу создать ярлык <" + request->name + ">");
    }
}

}  // namespace lv::core
