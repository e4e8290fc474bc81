#pragma once
// The lists of documents from the bank: the currency documents (CURFROMBANK) and the free-form
// documents (FREEDOCSFROMBANK) the reception stored. Processing the current row of each, and the
// state colours of their grids. The windows only bind their buttons to these.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "currency/control/cur_files.h"
#include "exchange/reception/received_packets.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::currency {

// The document code of the bank's notice of funds credited to a currency account.
inline constexpr const char* kCurNoticeMaket = exchange::kCurrencyNoticeMaket;
// The notice's print template (in the program folder) and the dataset name it prints over.
inline constexpr const char* kCurNoticeReport = "Уведомление о поступлении средств.frf";
inline constexpr const char* kCurNoticeDataset = "dEDKV";
inline constexpr const char* kCurNoticeMissingText =
    "Не найден отчет \"Уведомление о поступлении средств\"";
inline constexpr const char* kCurFromBankSaveTitle = "Укажите путь для извлечения файла";

// The font colour of the state column of both lists by the trimmed display text: "Импортирован"
// and "Из архива" blue, "Плохой" red, "Выгружен в файл" green, anything else the column's.
CurStateColour CurFromBankStateColourOf(std::string_view displayText);

// The name a file from the bank is offered under: the one rule for names from the bank
// (receivedFileName: its last path component only, without control characters), a name that
// leaves nothing usable becoming "document_<number>". Never leads out of its folder.
std::string BankFileBaseName(std::string_view name, std::int64_t number);

struct CurFromBankServices {
    Prompt& prompt;
    std::filesystem::path programDir;  // the notice's print template
    // Shows the notice in the preview: the template file and the notice's packet, open on its
    // first row under the name kCurNoticeDataset.
    std::function<void(const std::filesystem::path& reportTemplate, data::Dataset& notice)>
        showNotice;
    // The save dialog: the offered base name; the chosen file, nullopt when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& offered)> saveFile;
};

enum class CurFromBankOutcome {
    Nothing,    // an empty register
    Previewed,  // a notice shown; SOOB1 "2"
    Saved,      // the file saved; SOOB1 "3"
    Cancelled,  // the save dialog cancelled; nothing changed
    Failed,     // the message shown; the row keeps its state
};

// Processes the current row of CURFROMBANK (open). A notice (MAKET "EDBV02", any letter case)
// is loaded from FILECONTEXT in memory (no file on disk) and previewed on its template, then the
// row becomes "2"; a missing template shows kCurNoticeMissingText (caption "Ошибка") and changes
// nothing. Any other document is offered to the save dialog under BankFileBaseName(FILENAME);
// once saved the row becomes "3". Any failure is shown with its text (ShowMessage) and the row
// keeps its state. Processing can be repeated in any state.
CurFromBankOutcome ProcessCurFromBank(data::Dataset& curFromBank, CurFromBankServices& services);

// Acts on one free-form document from the bank: the reception's ProcessFreeDocFromBank bound to
// the open register standing on the row (NPPFOR, the message out).
using FreeDocFromBankProcessor = std::function<bool(std::int64_t NPPFOR, std::string& Msg)>;

// Processes the current row of FREEDOCSFROMBANK (open): nothing on an empty register or a row in
// state "7" (its content was cleared); otherwise `process`, then its message in a box (caption
// "Внимание", OK) whatever the result. True when `process` was called.
bool ProcessFreeDocsFromBankRow(data::Dataset& freeDocsFromBank, Prompt& prompt,
                                const FreeDocFromBankProcessor& process);

}  // namespace lv::currency
