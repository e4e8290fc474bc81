#pragma once
// The rules of the register of free-form documents to the bank (FREEDOCSTOBANK) behind the
// window "Документы произвольного типа в банк": attaching a file that a plug-in accepted,
// marking a row for the next session, deleting a formed row.
//
// One row per document: NPPFOR = NPACH = the FreeDocsToBank counter of LVMain.ini [Config] at
// creation, DATFOR the computer's date, FILENAME the attached file's name without its folder,
// MAKET the plug-in's tag, NOTE the plug-in's message or else its description, SOOB1 "1",
// FILECONTEXT the file's bytes.
//
// The file the plug-in checks is the file that is stored. The chosen file is read once; its
// bytes are written into a private temporary file with a short name (the private temporary
// folder, mode 0700), the plug-in checks that file, and the same bytes go into the row. So a long
// path never reaches the plug-in cut to 255 bytes, and nothing changes between the check and the
// copy.
//
// The counter. The next number is the stored one + 1, 1 after 9999 or for a stored value below 1;
// a number that a row of the register still holds is passed over (the bank's answers find a
// document by it). The number is written back before the row is posted and stays used even when
// the row then cannot be written; when the counter cannot be written no row is made, so a number
// is never given twice.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::currency {

struct TPlugin;
class TPlugins;

inline constexpr const char* kNoTypeChosenText = "Не выбран тип документа!";
inline constexpr const char* kEmptyFileText = "Файл не должен быть пустым!";
inline constexpr const char* kNoFreeNumberText =
    "Нет свободного номера для документа произвольного типа";
inline constexpr int kMaxFreeDocNumber = 9999;

// The number after the stored counter, kept within 1..9999, that no number in `held` takes;
// nullopt when all are held.
std::optional<int> NextFreeDocNumber(long long stored, const std::set<int>& held);

// The type chooser's answer: nullopt when it was cancelled, kNoTypeChosen when it was confirmed
// with no item chosen, else the index of the item.
inline constexpr int kNoTypeChosen = -1;
using FreeDocTypeChooser = std::function<std::optional<int>(const std::vector<std::string>&)>;
// The open dialog with a plug-in's filter ("description|pattern"); nullopt when cancelled.
using FreeDocFileChooser =
    std::function<std::optional<std::filesystem::path>(const std::string& filter)>;

class FreeDocsToBank {
  public:
    // `reg` is the open register; `today` the computer's date.
    FreeDocsToBank(data::Dataset& reg, Prompt& prompt, std::filesystem::path mainIni,
                   std::function<Date()> today);

    // The whole attach: the chooser over the plug-ins' descriptions, the open dialog, then
    // attach(). True when a row was added.
    bool btLoadFromFileClick(const TPlugins& plugins, const FreeDocTypeChooser& chooseType,
                             const FreeDocFileChooser& chooseFile);
    // Checks `file` with the plug-in and adds its row. Every failure is shown and leaves the
    // register as it was; true when a row was added.
    bool attach(const TPlugin& plugin, const std::filesystem::path& file);

    // Marks or unmarks the current row; rows sent, processed, refused or cleared are not marked
    // and say why.
    void btCheckClick();
    // Deletes the current row after a question, only in state "1".
    void btDelClick();

  private:
    void addRow(const TPlugin& plugin, const std::filesystem::path& file, const std::string& bytes,
                const std::string& msg);
    std::set<int> heldNumbers();
    void showMessage(const std::string& text);

    data::Dataset& reg_;
    Prompt& prompt_;
    std::filesystem::path mainIni_;
    std::function<Date()> today_;
};

}  // namespace lv::currency
