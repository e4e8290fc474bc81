#pragma once
// The payments register in the main window: "Реестр расходных операций" of the reports menu asks
// for the period, builds the register under the progress window and previews the report
// "Реестр платежей" with the template beside the program.

#include <filesystem>
#include <functional>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "platform/report/report.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/payments_register.h"

namespace lv::app {

// The report over the register's table, standing in its order: the template "Реестр
// платежей.frf" of the folder, the title, the period's variables DStart and DEnd and the
// program's report functions. A missing template raises "Не найден отчет Реестр платежей.frf".
report::Report paymentsRegisterReport(const std::filesystem::path& programDir, xbase::DbfTable& reg,
                                      rubdocs::RegisterPeriod period,
                                      const report::FunctionTable* functions);

struct RegisterWiringSeams {
    // Where the report goes; default: the preview window over the main window.
    std::function<void(report::Report&)> show;
};

void wireRegister(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  RegisterWiringSeams seams = {});

}  // namespace lv::app
