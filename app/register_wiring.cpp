/*
 * Builds the payments register report and wires the main window's "nDebetReestr" command to it.
 * The command asks for a period in a dialog seeded with the working date, then RunPaymentsRegister
 * fills the register table and passes it to a callback. The callback loads the template from the
 * program folder, sets the period variables and report functions, and hands the report to the show
 * seam, which previews over the main window unless a test replaces it.
 */
#include "app/register_wiring.h"

#include "core/documents/report_files.h"
#include "core/forms/select_period_form.h"

namespace lv::app {

report::Report paymentsRegisterReport(const std::filesystem::path& programDir, xbase::DbfTable& reg,
                                      rubdocs::RegisterPeriod period,
                                      const report::FunctionTable* functions) {
    // Loading comes first, so a missing template stops the build before any variable or dataset is
    // set.
    report::Report r =
        report::Report::load(core::reportPath(programDir, core::kPaymentsRegisterReport));
    r.setTitle(rubdocs::kPaymentsRegisterTitle);
    r.setVariable("DStart", data::Value::date(period.start));
    r.setVariable("DEnd", data::Value::date(period.end));
    r.setFunctions(functions);
    r.addDataset(rubdocs::kPaymentsRegisterSource, reg);
    return r;
}

void wireRegister(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  RegisterWiringSeams seams) {
    std::function<void(report::Report&)> show = seams.show;
    // The default preview captures the form by reference, so the form must outlive the wired
    // command.
    if (!show) show = [&form](report::Report& r) { r.preview(&form); };
    form.setCommand("nDebetReestr", [&form, &dm, &prompt, show] {
        rubdocs::RegisterPeriod period;
        {
            core::TfrmSelectPeriod dlg(form.runState().WorkDate, &form);
            if (dlg.exec() != QDialog::Accepted) return;
            period = {dlg.beginDate(), dlg.endDate()};
        }
        rubdocs::RunPaymentsRegister(
            rubdocs::PaymentsRegisterTables::of(dm), period, prompt, [&](xbase::DbfTable& reg) {
                report::Report r = paymentsRegisterReport(dm.layout().programDir, reg, period,
                                                          &dm.reportFunctions());
                show(r);
            });
    });
}

}  // namespace lv::app
