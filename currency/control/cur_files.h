#pragma once
// The rules of the currency-control register (CURFILES): the counter that numbers its rows, the
// state colours of its grid, marking a row for sending, deleting a row, attaching a file as a
// row. The window only binds its buttons to these.
//
// Every rule works on the register standing on its current row and leaves the register file up
// to date when it ends (the register writes every posted change at once).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::currency {

// ---- the counter CurFilesNo ([Config] of LVMain.ini)

// Takes the next register number: the stored number plus 1, or 0 when that is below 0 or above
// 9999, written back at once (so the numbers run 1..9999, then 0, 1, ...). A number is used up
// once taken, whatever becomes of the row. A settings file that cannot be written raises
// lv::Error: the number would otherwise be given out twice.
int TakeCurFilesNo(const std::filesystem::path& mainIni);

// ---- the grid

enum class CurStateColour { Default, Blue, Red, Green, Grey };
// The font colour of the state column by its trimmed display text: "Импортирован", "Из архива"
// blue; "Отказ", "Плохой" red; "Проведён" green; "Отправлен" grey; anything else the column's.
CurStateColour CurStateColourOf(std::string_view displayText);
// The display text of SOOB1 (the data module's texts of documents to the bank).
std::string CurStateText(const data::Value& soob1);
// What the mark column shows: " »» " for a marked row (trimmed text not empty), else nothing.
std::string CurMarkGlyph(const data::Value& pometka);

// ---- marking

inline constexpr const char* kCurAlreadySentText = "Документ уже отправлен !";
inline constexpr const char* kCurAlreadyPostedText = "Документ уже проведен !";
// A marked row goes out as <KODB><NPPFOR>.m91: two marked rows of one number (after the counter
// wrapped) would leave under one file name, the second replacing the first.
std::string CurDuplicateMarkText(std::int64_t number);

// Marks or unmarks the current row. State "2" or "3": a beep and the box "Документ уже
// отправлен !" / "Документ уже проведен !" (caption "Сообщение"), nothing changes. Any other
// state: POMETKA "1" becomes " ", anything else "1" and the row is posted; marking is refused
// (CurDuplicateMarkText, caption "Сообщение", nothing changes) while another marked row has the
// same NPPFOR. Nothing happens on an empty register. True when the row changed.
bool MarkCurFile(data::Dataset& curFiles, Prompt& prompt);

// ---- deleting

inline constexpr const char* kCurDeleteQuestion = "Удалить документ с файлом ";
// Deletes the current row when it is in state "1" and the user answers Yes to
// "Удалить документ с файлом " + FILENAME (caption "Внимание"); rows in other states are left
// without a word. A failure is shown with its text. True when the row was deleted.
bool DeleteCurFile(data::Dataset& curFiles, Prompt& prompt);

// ---- attaching a file

// The largest file a register row can still take: its bytes go into the register's file as
// hex digits, two per byte, and that file may not grow past the register's limit. The reserve
// is room for the row's other fields and the rows written meanwhile.
inline constexpr std::uint64_t kRegisterRowReserve = std::uint64_t{64} << 10;
std::uint64_t RegisterRoomForFile(const data::Dataset& reg);

// Adds the file as a new row: FILENAME its name without folder, SOOB1 "1", NPPFOR = NPACH = a
// new number, DATFOR today, NOTE and MAKET by the open dialog's 1-based filter index (the
// attached-file kinds), FILECONTEXT the file's bytes. The file goes through the gate of picked
// files (platform/base/picked_file.h): a pipe, a device, a folder, a file larger than the
// register can take, an unreadable file or a name that is no UTF-8 is refused before it is
// read. A failure is shown with its text and leaves no row; the number drawn stays used. True
// when the row was added.
bool AttachCurFile(data::Dataset& curFiles, Prompt& prompt, const std::filesystem::path& mainIni,
                   const std::filesystem::path& file, int filterIndex, Date today);

// Shows an error that ended an operation of the register: its text, caption "Ошибка".
void ShowCurError(Prompt& prompt, const std::exception& e);

}  // namespace lv::currency
