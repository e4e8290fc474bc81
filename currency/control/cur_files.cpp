/*
 * Carries out the register's actions on a dataset standing on its current row: numbering rows,
 * display texts for the grid, marking, deleting and attaching files. Attaching draws a number from
 * the settings file first. It then checks and reads the picked file under a size limit derived
 * from the register file's free room, and posts the row. Marking and attaching cancel an open edit
 * or insert on any exception and rethrow, so a failure does not leave the dataset in edit mode.
 * lv::Error failures of deleting and attaching are shown through the prompt and become a false
 * return.
 */
#include "currency/control/cur_files.h"

#include <new>

#include "core/storage/data_module.h"
#include "currency/control/cur_doc_kinds.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/picked_file.h"
#include "platform/base/text.h"
#include "platform/data/register.h"

namespace lv::currency {

int TakeCurFilesNo(const std::filesystem::path& mainIni) {
    IniFile ini(mainIni);
    // The stored value is widened before adding 1, so a stored int maximum cannot overflow. 9999
    // gives 10000, which wraps to 0, and a stored -5 gives -4, which also becomes 0.
    std::int64_t next = static_cast<std::int64_t>(ini.readInteger("Config", "CurFilesNo", 0)) + 1;
    if (next < 0 || next > 9999) next = 0;
    // The number is saved before it is returned, so a caller that fails afterwards still uses it
    // up.
    ini.writeInteger("Config", "CurFilesNo", next);
    ini.save(mainIni);
    return static_cast<int>(next);
}

CurStateColour CurStateColourOf(std::string_view displayText) {
    const std::string_view t = trim(displayText);
    if (t == "Импортирован" || t == "Из архива") return CurStateColour::Blue;
    if (t == "Отказ" || t == "Плохой") return CurStateColour::Red;
    if (t == "Проведён") return CurStateColour::Green;
    if (t == "Отправлен") return CurStateColour::Grey;
    return CurStateColour::Default;
}

std::string CurStateText(const data::Value& soob1) {
    return core::DDokSOOB1GetText(soob1);
}

// Whitespace alone counts as unmarked, which matches the " " that MarkCurFile writes when
// unmarking.
std::string CurMarkGlyph(const data::Value& pometka) {
    return trim(pometka.asText()).empty() ? std::string() : std::string(" »» ");
}

std::string CurDuplicateMarkText(std::int64_t number) {
    return "Документ с номером " + std::to_string(number) +
           " уже помечен к отправке. Два документа с одним номером не могут уйти в одном "
           "сеансе: снимите пометку с другого документа или дождитесь его отправки.";
}

namespace {

std::string curStateOf(const data::Dataset& ds) {
    return trimmed(ds.text("SOOB1"));
}

bool curMarked(const data::Dataset& ds) {
    // Only an exact "1" after trimming counts as marked.
    return trim(ds.text("POMETKA")) == "1";
}

// Whether a row other than the current one is marked with the same NPPFOR.
bool otherMarkedWithNumber(data::Dataset& curFiles, std::int64_t number) {
    // The current row is recognised by its bookmark, so it is not matched against its own number
    // while the loop walks every row. Rows with a null NPPFOR never match.
    const data::Bookmark self = curFiles.bookmark();
    data::ReadAside aside(curFiles);
    for (curFiles.first(); !curFiles.eof(); curFiles.next())
        if (curFiles.bookmark() != self && curMarked(curFiles) && !curFiles.isNull("NPPFOR") &&
            curFiles.integer("NPPFOR") == number)
            return true;
    return false;
}

}  // namespace

bool MarkCurFile(data::Dataset& curFiles, Prompt& prompt) {
    if (!curFiles.isOpen() || curFiles.isEmpty()) return false;
    const std::string state = curStateOf(curFiles);
    // Returns before any edit, so sent or posted rows can be neither marked nor unmarked.
    if (state == "2" || state == "3") {
        prompt.beep();
        prompt.info("Сообщение", state == "2" ? kCurAlreadySentText : kCurAlreadyPostedText);
        return false;
    }
    const bool marked = curMarked(curFiles);
    // The duplicate check runs only when marking; unmarking is always allowed.
    if (!marked && !curFiles.isNull("NPPFOR") &&
        otherMarkedWithNumber(curFiles, curFiles.integer("NPPFOR"))) {
        prompt.info("Сообщение", CurDuplicateMarkText(curFiles.integer("NPPFOR")));
        return false;
    }
    curFiles.edit();
    try {
        curFiles.setText("POMETKA", marked ? " " : "1");
        curFiles.post();
    } catch (...) {
        if (curFiles.isEditing()) curFiles.cancel();
        throw;
    }
    return true;
}

bool DeleteCurFile(data::Dataset& curFiles, Prompt& prompt) {
    // Rows in any state but "1" return false without a prompt.
    if (!curFiles.isOpen() || curFiles.isEmpty() || curStateOf(curFiles) != "1") return false;
    const std::string question = kCurDeleteQuestion + curFiles.text("FILENAME");
    if (prompt.ask(PromptIcon::Question, "Внимание", question,
                   PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
        return false;
    try {
        // Only lv::Error is caught here; other exceptions leave the function.
        curFiles.deleteRecord();
    } catch (const Error& e) {
        ShowCurError(prompt, e);
        return false;
    }
    return true;
}

std::uint64_t RegisterRoomForFile(const data::Dataset& reg) {
    std::uint64_t used = 0;
    // The size of the register's file counts only when the dataset is a Register; otherwise, or
    // when the size cannot be read, used stays 0.
    if (const auto* r = dynamic_cast<const data::Register*>(&reg); r != nullptr) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(r->path(), ec);
        if (!ec) used = size;
    }
    const std::uint64_t limit = data::registerFileLimit();
    // This guard keeps the unsigned subtraction from wrapping. With a limit of 1000000 and a
    // 500000-byte file, the room is (1000000 − 500000 − 65536) / 2 = 217232 bytes.
    if (used + kRegisterRowReserve >= limit) return 0;
    return (limit - used - kRegisterRowReserve) / 2;
}

bool AttachCurFile(data::Dataset& curFiles, Prompt& prompt, const std::filesystem::path& mainIni,
                   const std::filesystem::path& file, int filterIndex, Date today) {
    try {
        curFiles.insert();
        try {
            // The number first: a failed attachment uses it up, whatever fails.
            const int number = TakeCurFilesNo(mainIni);
            curFiles.setInteger("NPPFOR", number);
            curFiles.setInteger("NPACH", number);
            // The limit is computed from the register file as it is now, before the new row is
            // written.
            const PickedFileRules rules{RegisterRoomForFile(curFiles), "реестра документов", true};
            // Checked before a byte is read; the name is kept, so it must be text.
            checkPickedFile(file, rules);
            curFiles.setText("FILENAME", file.filename().string());
            curFiles.setText("SOOB1", "1");
            curFiles.setDate("DATFOR", today);
            // An unknown filter index leaves NOTE and MAKET unset, but the row is still added.
            if (const CurAttachKind* kind = curAttachKind(filterIndex)) {
                curFiles.setText("NOTE", kind->note);
                curFiles.setText("MAKET", kind->maket);
            }
            // The file is read last, after every other field is set, so a read failure throws with
            // nothing posted.
            curFiles.setText("FILECONTEXT", readPickedFile(file, rules));
            curFiles.post();
        } catch (...) {
            // Cancelling the open insert leaves no half-built row; the rethrow lets the outer
            // handlers report the error.
            if (curFiles.isEditing()) curFiles.cancel();
            throw;
        }
    } catch (const Error& e) {
        ShowCurError(prompt, e);
        return false;
    } catch (const std::bad_alloc&) {
        ShowCurError(prompt,
                     Error("Не хватает памяти, чтобы загрузить файл " + file.filename().string()));
        return false;
    }
    return true;
}

void ShowCurError(Prompt& prompt, const std::exception& e) {
    // Shows the exception's what() text under the caption "Ошибка".
    prompt.error("Ошибка", e.what());
}

}  // namespace lv::currency
