/*
 * Builds the core::StartupSeams record of start-up callbacks. Each field is a lambda that forwards
 * to a table-creation, maintenance, directory, checksum or new-day routine. The lambdas capture dm
 * and prompt by reference, so both must outlive the returned record. After the local seams are
 * set, the settings, key-medium and registration wiring fill more fields of the same record.
 */
#include "app/startup_seams.h"

#include <thread>

#include "app/key_medium_wiring.h"
#include "app/registration_wiring.h"
#include "app/settings_wiring.h"
#include "core/startup/new_day.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "exchange/keys/checksum_trailer.h"
#include "rubdocs/directories/directory_defaults.h"

namespace lv::app {

core::StartupSeams makeStartupSeams(core::TDM& dm, Prompt& prompt) {
    core::StartupSeams s;
    s.createMissingTables = [&dm](int kind) { core::createMissingTables(dm.layout(), kind); };
    s.fieldWidth = [](const std::string& field, xbase::DbfTable& table) {
        return core::FieldWidth(field, table);
    };
    s.upgradeTable = [&dm](int kind) {
        // UpgradeTarget::of may yield nothing for a kind, and the table is then left untouched.
        if (const auto target = core::UpgradeTarget::of(dm, kind)) core::UpgradeTable(*target);
    };
    s.createIndexTags = [](xbase::DbfTable& table, bool rebuild) {
        core::CreateIndexTags(table, rebuild);
    };
    s.packTable = [](xbase::DbfTable& table, bool doPack) { core::PackTable(table, doPack); };
    s.fillDefaultDirectoryRows = [&dm](const std::string& tableName) {
        rubdocs::FillDefaultDirectoryRows(rubdocs::BudgetDirectories::of(dm), tableName);
    };
    s.startNewDay = [&dm, &prompt](const core::RunState& state) {
        core::NewDayServices services;
        services.sealLog = [](const std::filesystem::path& file) {
            std::string digest;
            // The digest this call fills is not used any further here; only the trailer written to
            // the file is kept.
            exchange::AddChecksumTrailer(file, true, digest);
        };
        // Percent reports from StartNewDay go straight to the prompt's progress display.
        services.progress = [&prompt](int percent) { prompt.progressPercent(percent); };
        // Thousands of documents move: the start-up's progress window moves along meanwhile.
        prompt.runLong(
            [&] { core::StartNewDay(core::NewDayTables::of(dm), state.WorkDate, services); });
    };
    s.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    fillSettingsSeams(s, dm, prompt);
    wireKeyMedium(s, dm, prompt);
    wireRegistration(s, dm, prompt);
    return s;
}

}  // namespace lv::app
