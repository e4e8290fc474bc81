#pragma once
// The reception of the bank's files and the text-document viewer in the main window:
//   - "Выписки", "Архив писем " and "Архив квитанций" open the viewer on one kind of stored
//     document for the period the user picks;
//   - ShowTextDoc shows one stored document alone, as the summary window's row button and the
//     "Show" switches of the reception do;
//   - runReceptionCheck processes the received files into a summary (the window is the caller's).

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "exchange/interfaces/session_summary.h"
#include "platform/base/prompt.h"

namespace lv::app {

// The period the viewer is limited to: pairs of start and end (end excluded) and its caption
// ("Архив за январь").
struct ViewerPeriod {
    std::vector<DateTime> ranges;
    std::string caption;
};

struct ReceptionWiringSeams {
    // The archive-period dialog; nullopt when cancelled. Unset: all dates, "Архив за все время".
    std::function<std::optional<ViewerPeriod>(QWidget* parent)> pickPeriod;
    // Requisites changes from the bank (ProcessRegistrationFiles).
    std::function<void()> processRegistrationFiles;
    // The list of payment documents from the bank.
    std::function<void()> showBankDocuments;
};

void wireReception(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                   ReceptionWiringSeams seams = {});

// Shows the stored text document alone, modally, captioned "Пришел новый текстовый документ",
// with the warning beep. Nothing happens for an empty name.
void ShowTextDoc(core::TStartForm& form, const core::DirectoryLayout& layout, Prompt& prompt,
                 const std::string& storedName);

// Processes the files of Priem/ into the summary (ProcessReceivedFiles) with the workspace's
// tables, keys and coder. Returns the exchange-errors flag of the run.
bool runReceptionCheck(QWidget* parent, core::TDM& dm, Prompt& prompt,
                       exchange::SessionSummary& summary, const ReceptionWiringSeams& seams = {});

}  // namespace lv::app
