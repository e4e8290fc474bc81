/*
 * Applies the register's rules to a Dataset. The choosers lead to attach, which reads the picked
 * file once, has the plug-in check a temporary copy and hands the same bytes to addRow. addRow
 * takes the next free number from the settings file and posts the row. Each step of an attach
 * reports failure by throwing Error; attach catches it in one place, cancels a half-made row and
 * shows the text under the caption "Сообщение". Marking and deleting act on the register's current
 * row and do nothing when the register is closed or empty.
 */
#include "currency/freedocs/free_docs.h"

#include <cctype>
#include <new>

#include "core/documents/document_state.h"
#include "core/settings/settings.h"
#include "currency/control/cur_files.h"
#include "currency/freedocs/plugin_host.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/picked_file.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFreeDocsMessageCaption = "Сообщение";

// The extension of the chosen file for the temporary copy, so that a plug-in that looks at it
// sees the same one; only a short plain one is kept.
std::string attachedFileSuffix(const fs::path& file) {
    // extension() keeps the dot, so ".txt" has size 4 and passes. No extension or a lone "." (size
    // under 2) gives no suffix, and so does one longer than nine characters after the dot.
    const std::string ext = file.extension().string();
    if (ext.size() < 2 || ext.size() > 10) return {};
    for (std::size_t i = 1; i < ext.size(); ++i) {
        const auto c = static_cast<unsigned char>(ext[i]);
        // Only ASCII letters and digits pass. The c >= 0x80 test turns away the bytes of UTF-8
        // letters that a locale's isalnum might accept, so ".справка" gives no suffix.
        if (std::isalnum(c) == 0 || c >= 0x80) return {};
    }
    return ext;
}

// The text of a refusal by a state, nullptr for a state that may be marked.
const char* markRefusalText(const std::string& soob1) {
    // States "1", "5" and any other code fall through to nullptr and may be marked.
    if (soob1 == "2") return "Документ уже отправлен !";
    if (soob1 == "3") return "Документ уже проведен !";
    if (soob1 == "4") return "Документ отказан !";
    if (soob1 == "7") return "Документ очищен !";
    return nullptr;
}

}  // namespace

std::optional<int> NextFreeDocNumber(long long stored, const std::set<int>& held) {
    // stored is long long, so an ini value such as 100000 is checked against 1..9999 before any
    // narrowing to int. Both 9999 + 1 and -7 + 1 restart at 1.
    long long n = stored + 1;
    if (n < 1 || n > kMaxFreeDocNumber) n = 1;
    // At most 9999 tries, one per number, so a fully held range ends in nullopt instead of
    // looping. For example, stored 9998 with 9999 and 1 held tries 9999, wraps to 1 and returns 2.
    for (int tried = 0; tried < kMaxFreeDocNumber; ++tried) {
        if (!held.contains(static_cast<int>(n))) return static_cast<int>(n);
        n = n >= kMaxFreeDocNumber ? 1 : n + 1;
    }
    return std::nullopt;
}

FreeDocsToBank::FreeDocsToBank(data::Dataset& reg, Prompt& prompt, fs::path mainIni,
                               std::function<Date()> today)
    : reg_(reg), prompt_(prompt), mainIni_(std::move(mainIni)), today_(std::move(today)) {}

void FreeDocsToBank::showMessage(const std::string& text) {
    prompt_.message({PromptIcon::None, kFreeDocsMessageCaption, text, PromptButton::Ok});
}

bool FreeDocsToBank::btLoadFromFileClick(const TPlugins& plugins,
                                         const FreeDocTypeChooser& chooseType,
                                         const FreeDocFileChooser& chooseFile) {
    const std::optional<int> chosen = chooseType(plugins.descriptions());
    // A cancelled chooser ends silently; a confirmed one with -1 or an index past the list shows
    // the message.
    if (!chosen) return false;
    if (*chosen < 0 || static_cast<std::size_t>(*chosen) >= plugins.size()) {
        showMessage(kNoTypeChosenText);
        return false;
    }
    const TPlugin& plugin = plugins[static_cast<std::size_t>(*chosen)];
    // The plug-in's MaskDescription goes to the open dialog as its filter; a cancelled dialog ends
    // without a message.
    const std::optional<fs::path> file = chooseFile(plugin.MaskDescription);
    if (!file) return false;
    return attach(plugin, *file);
}

bool FreeDocsToBank::attach(const TPlugin& plugin, const fs::path& file) {
    try {
        // The gate of picked files: a pipe, a device, a folder, a file larger than the
        // register can take or a name that is no text is refused before it is read.
        const std::string bytes =
            readPickedFile(file, {RegisterRoomForFile(reg_), "реестра документов", true});
        // An empty file is refused before the plug-in sees it.
        if (bytes.empty()) throw Error(kEmptyFileText);
        PluginVerdict verdict;
        {
            // The copy keeps only the checked suffix of the chosen file and is closed before the
            // plug-in opens it, so every written byte is there to read; this block ends before the
            // row is made.
            TempFile copy(attachedFileSuffix(file));
            copy.write(bytes);
            copy.close();
            verdict = callIsValidFile(plugin, copy.path());
        }
        // Only result 1 accepts. A refusal shows the plug-in's own Msg, else a text naming the
        // plug-in; on acceptance Msg becomes the row's NOTE.
        if (verdict.result != 1) {
            throw Error(verdict.Msg.empty() ? "Файл не принят модулем \"" + plugin.Description + '"'
                                            : verdict.Msg);
        }
        addRow(plugin, file, bytes, verdict.Msg);
        return true;
    } catch (const Error& e) {
        // addRow can throw after append, from the counter or from post; cancelling drops the
        // half-made row so the register is as it was.
        if (reg_.isEditing()) reg_.cancel();
        showMessage(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        if (reg_.isEditing()) reg_.cancel();
        showMessage("Не хватает памяти, чтобы загрузить файл " + file.filename().string());
        return false;
    }
}

std::set<int> FreeDocsToBank::heldNumbers() {
    std::set<int> held;
    if (reg_.isEmpty()) return held;
    data::ReadAside aside(reg_);
    for (reg_.first(); !reg_.eof(); reg_.next()) {
        // Rows with a null NPPFOR hold no number and are passed over.
        if (!reg_.isNull("NPPFOR")) held.insert(static_cast<int>(reg_.integer("NPPFOR")));
    }
    return held;
}

void FreeDocsToBank::addRow(const TPlugin& plugin, const fs::path& file, const std::string& bytes,
                            const std::string& msg) {
    // Collected before append, so the walk over the rows runs while no new row is pending.
    const std::set<int> held = heldNumbers();
    reg_.append();
    reg_.setText("FILENAME", file.filename().string());
    reg_.setText("SOOB1", core::statusCode(core::DocStatus::Formed));
    reg_.setText("NOTE", msg.empty() ? plugin.Description : msg);
    reg_.setText("MAKET", plugin.TagName);
    reg_.setText("FILECONTEXT", bytes);
    // The number is written back before the row goes: a row that then fails still uses it up;
    // a counter that cannot be written stops the row, so no number is given twice.
    core::ConfigFile ini(mainIni_);
    const std::optional<int> number =
        NextFreeDocNumber(ini.integer(core::cfg::FreeDocsToBank), held);
    // nullopt comes only when all 9999 numbers are held; the Error reaches attach, which cancels
    // the appended row.
    if (!number) throw Error(kNoFreeNumberText);
    ini.setInteger(core::cfg::FreeDocsToBank, *number);
    ini.save();
    reg_.setInteger("NPPFOR", *number);
    reg_.setInteger("NPACH", *number);
    reg_.setDate("DATFOR", today_());
    reg_.post();
}

void FreeDocsToBank::btCheckClick() {
    if (!reg_.isOpen() || reg_.isEmpty()) return;
    try {
        const std::string soob1 = reg_.text("SOOB1");
        if (const char* refusal = markRefusalText(soob1)) {
            prompt_.beep();
            showMessage(refusal);
            return;
        }
        // Anything but kMarkOn, an empty POMETKA included, counts as unmarked, so the first click
        // marks the row.
        const bool marked = reg_.text("POMETKA") == core::kMarkOn;
        reg_.edit();
        reg_.setText("POMETKA", marked ? core::kMarkOff : core::kMarkOn);
        reg_.post();
    } catch (const Error& e) {
        if (reg_.isEditing()) reg_.cancel();
        showMessage(e.what());
    }
}

void FreeDocsToBank::btDelClick() {
    if (!reg_.isOpen() || reg_.isEmpty()) return;
    // Any state but formed returns with no question and no message.
    if (reg_.text("SOOB1") != core::statusCode(core::DocStatus::Formed)) return;
    if (prompt_.ask(PromptIcon::Question, "Внимание",
                    "Удалить документ с файлом " + reg_.text("FILENAME"),
                    PromptButton::Yes | PromptButton::No) != PromptButton::Yes) {
        return;
    }
    try {
        reg_.deleteRecord();
    } catch (const Error& e) {
        showMessage(e.what());
    }
}

}  // namespace lv::currency
