#pragma once
// The commands the main window carries out itself: record copying for the DBF import and the two
// conversions, the information check, the reception check and the
// creation of a desktop shortcut for a new workspace. Windows they show and steps owned by other
// units of the program come in as functions, so that each command runs in tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/startup/startup.h"
#include "core/storage/table_maintenance.h"
#include "core/users/users_table.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

class TDM;

// ---- record copying

// Copies records from `source` to `target` (DBF import). Each mapping line is a source field
// name, "=" and a target field name (blanks around names ignored; lines without "=" or with an
// empty name are skipped). For each source record from the first, while maxCount is 0 or fewer
// than maxCount were copied: a new target record gets the mapped values and is posted. A target
// with a state (SOOB1) is a table of documents: its fields other than the document's content
// (dokf::kContentFields) are cleared after the mapped values, whatever the source maps into
// them, so that no row arrives signed, keyed, packed, sent or refused, and the row gets the state
// "0" ("Импортирован") through SetDocumentState. A negative
// maxCount copies nothing. Both datasets are opened when closed and closed again afterwards.
// False (count 0) when there is no source. A mapping that names a missing field raises the
// dataset's error before anything is copied.
bool CopyRecords(data::Dataset* source, data::Dataset& target, int maxCount,
                 const std::vector<std::string>& mappings, int& count);

// Appends every record of the DBF file to the partner directory: INNPL from Inn, NAMEPL from
// the first 160 characters of Name (the field keeps what fits), NSCHPL from Schet, MFOPL from
// Bik. Returns the number appended. Both tables are closed afterwards, also on an error.
int ConvertPartners(const std::filesystem::path& sourceFile, xbase::DbfTable& sprKlid);

// Appends every record of the DBF file to the archive of documents (ADOK), copying each field
// both tables have, then emptying NPPWH, DATWH, NPACH, NPPFOR, POMETKA and SOOB1. Returns the
// number appended; both tables are closed afterwards.
int ConvertArchive(const std::filesystem::path& sourceFile, xbase::DbfTable& adok);

// The menu's two conversions ("Конвертация"): each says when it ends how many rows it added
// ("Конвертация справочника партнеров завершена.\nДобавлено записей в справочник партнеров:
// 3."), or why it did not run, naming the file and what is wrong with it (a field the
// conversion reads that the file lacks, a file that cannot be read), never an internal name.
inline constexpr const char* kConversionCaption = "Конвертация";
void ConvertPartnersCommand(const std::filesystem::path& sourceFile, xbase::DbfTable& sprKlid,
                            Prompt& prompt);
void ConvertArchiveCommand(const std::filesystem::path& sourceFile, xbase::DbfTable& adok,
                           Prompt& prompt);

// ---- information check

// The tables the check closes, creates when missing and packs.
struct InformationCheckTables {
    const DirectoryLayout& layout;
    xbase::DbfTable& sprMain;  // closed only
    xbase::DbfTable& sprKlid;
    xbase::DbfTable& bank;
    xbase::DbfTable& dok;
    xbase::DbfTable& arxDok;
    xbase::DbfTable& sDok;
    xbase::DbfTable& bankDok;
    xbase::DbfTable& nazPlt;
    xbase::DbfTable& otkaz;

    // The data module's DSprMain, dSprKlid, DBank, DDok, DArxDok, DSDok, DBankDok, DSprNazPlt,
    // DOtkaz.
    static InformationCheckTables of(TDM& dm);
};

struct InformationCheckSeams {
    // Default: createMissingTables of the layout.
    std::function<void(int kind)> createMissingTables;
    // Default: nothing (nothing removed, no tag rebuilt).
    std::function<PackOutcome(xbase::DbfTable& table, bool doPack)> packTable;
    // Default: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};

// Creates the missing tables (the own-documents book only when its item is shown) and packs
// the tables of documents and directories under the progress window "Проверка информации",
// which is closed also when a step fails (the error then propagates). Once the window is
// closed, a finished check says so (informationCheckDoneText, an information box).
struct InformationCheckReport {
    int tablesChecked = 0;
    int tablesReindexed = 0;
    std::int64_t recordsRemoved = 0;
};
inline constexpr const char* kInformationCheckDoneCaption = "Проверка информации";
std::string informationCheckDoneText(const InformationCheckReport& report);
void InformationCheck(const InformationCheckTables& tables, Prompt& prompt, bool selfDocsShown,
                      const InformationCheckSeams& seams = {});

// ---- reception check

// The session summary window as the reception check drives it.
class ReceptionSummary {
  public:
    virtual ~ReceptionSummary() = default;
    virtual void showWithoutWaiting() = 0;  // shown and repainted, not modal
    virtual void hideWindow() = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setGauge(int percent) = 0;
    // Shows the error label when errors were found, else the success label.
    virtual void showOutcome(bool errors) = 0;
    virtual void showCloseButton() = 0;
    virtual void showModal() = 0;
};

// Clears FilesToSend and the exchange errors, processes the received files (which may set
// `exchangeErrors`) under the summary window, then shows the outcome modally. The window ends
// with an outcome also when the processing fails; the failure is then shown after it.
void ReceptionCheck(RunState& state, bool& exchangeErrors, ReceptionSummary& window,
                    const std::function<void()>& processReceivedFiles, Prompt& prompt);

// ---- desktop shortcut of a new workspace

inline constexpr const char* kNewShortcutName = "Новый ярлык ЛВ";

// The proposed data folder: programDir/DATA<n> with the first n from 1 to 1000 that does not
// exist (DATA1000 when all do).
std::filesystem::path proposeWorkspaceFolder(const std::filesystem::path& programDir);

// Writes the desktop entry "<desktopDir>/<linkName>.desktop" that starts the program in its
// folder with the data folder as its one argument (quoted as desktop entries quote). A "/" in
// the name becomes "_". Returns the file written, nullopt when it cannot be written.
std::optional<std::filesystem::path> CreateDesktopShortcut(const std::filesystem::path& program,
                                                           const std::string& linkName,
                                                           const std::filesystem::path& workDir,
                                                           const std::string& dataFolder,
                                                           const std::filesystem::path& desktopDir);

struct ShortcutRequest {
    std::string name;
    std::string dataFolder;
};

// The checks of "Создать ярлык": a name and a folder must be given. nullopt when they are;
// otherwise the text to show and whether the name (else the folder) is to be corrected.
struct ShortcutRefusal {
    std::string text;
    bool nameField;
};
std::optional<ShortcutRefusal> checkShortcutRequest(const ShortcutRequest& request);

// The command: proposes the name and folder, asks (nullopt: cancelled), writes the shortcut,
// then seeds the workspace from the current data root. A shortcut that cannot be written ends
// the command without a message; a workspace that cannot be seeded removes the shortcut again
// and says "Не могу создать ярлык <name>".
void CreateShortcutCommand(
    const DirectoryLayout& layout, const std::filesystem::path& program,
    const std::filesystem::path& desktopDir, Prompt& prompt,
    const std::function<std::optional<ShortcutRequest>(const ShortcutRequest& proposal)>& ask,
    const std::function<bool(const std::filesystem::path& source,
                             const std::filesystem::path& target)>& createWorkspace);

}  // namespace lv::core
