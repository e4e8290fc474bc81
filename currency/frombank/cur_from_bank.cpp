/*
 * Acts on the current row of the from-bank registers and maps their state text to a grid colour.
 * ProcessCurFromBank previews a notice from the row's stored bytes or writes any other row's
 * content to a file the user picks, then sets SOOB1 to "2" or "3"; an Error is shown and leaves
 * the state as it was. ProcessFreeDocsFromBankRow passes the row's NPPFOR to a supplied processor
 * and shows the message it leaves.
 */
#include "currency/frombank/cur_from_bank.h"

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/data/register.h"

namespace lv::currency {

namespace {

constexpr const char* kFromBankMessageCaption = "Сообщение";

// Edit, set and post happen as one step; on any exception the edit is cancelled before rethrowing,
// so the dataset is never left in edit mode with a half-changed row.
void setFromBankState(data::Dataset& ds, const char* state) {
    ds.edit();
    try {
        ds.setText("SOOB1", state);
        ds.post();
    } catch (...) {
        if (ds.isEditing()) ds.cancel();
        throw;
    }
}

}  // namespace

CurStateColour CurFromBankStateColourOf(std::string_view displayText) {
    const std::string_view t = trim(displayText);
    if (t == "Импортирован" || t == "Из архива") return CurStateColour::Blue;
    if (t == "Плохой") return CurStateColour::Red;
    if (t == "Выгружен в файл") return CurStateColour::Green;
    return CurStateColour::Default;
}

std::string BankFileBaseName(std::string_view name, std::int64_t number) {
    return receivedFileName(name, "document_" + std::to_string(number));
}

CurFromBankOutcome ProcessCurFromBank(data::Dataset& reg, CurFromBankServices& s) {
    if (!reg.isOpen() || reg.isEmpty()) return CurFromBankOutcome::Nothing;
    try {
        // Trimmed and upper-cased, so " edbv02" is taken as a notice too.
        const std::string maket = upperUtf8(trimmed(reg.text("MAKET")));
        if (maket == kCurNoticeMaket) {
            const std::optional<std::filesystem::path> report =
                findExisting(s.programDir, kCurNoticeReport);
            if (!report) {
                s.prompt.error("Ошибка", kCurNoticeMissingText);
                return CurFromBankOutcome::Failed;
            }
            // The notice is read from the row's bytes: no copy of it is left on disk.
            data::Register notice({}, kCurNoticeDataset);
            notice.loadFromBytes(reg.text("FILECONTEXT"), kCurNoticeDataset);
            notice.first();
            if (s.showNotice) s.showNotice(*report, notice);
            setFromBankState(reg, "2");
            return CurFromBankOutcome::Previewed;
        }
        // A null NPPFOR gives 0, so a name that leaves nothing usable is offered as "document_0".
        const std::string offered = BankFileBaseName(
            reg.text("FILENAME"), reg.isNull("NPPFOR") ? 0 : reg.integer("NPPFOR"));
        const std::optional<std::filesystem::path> chosen =
            s.saveFile ? s.saveFile(offered) : std::nullopt;
        // A cancelled or absent dialog returns before anything is written or the state changes.
        if (!chosen) return CurFromBankOutcome::Cancelled;
        writeFileAtomic(*chosen, reg.text("FILECONTEXT"));
        setFromBankState(reg, "3");
        return CurFromBankOutcome::Saved;
    } catch (const Error& e) {
        s.prompt.info(kFromBankMessageCaption, e.what());
        return CurFromBankOutcome::Failed;
    }
}

bool ProcessFreeDocsFromBankRow(data::Dataset& reg, Prompt& prompt,
                                const FreeDocFromBankProcessor& process) {
    if (!reg.isOpen() || reg.isEmpty() || !process) return false;
    if (trimmed(reg.text("SOOB1")) == "7") return false;
    std::string msg;
    try {
        process(reg.integer("NPPFOR"), msg);
    } catch (const Error& e) {
        // A thrown Error becomes the message, so the box appears on failure too and the function
        // still returns true.
        msg = e.what();
    }
    prompt.message({PromptIcon::None, "Внимание", msg, PromptButton::Ok});
    return true;
}

}  // namespace lv::currency
