#pragma once
// The bank directory BANK.DBF kept current from the bank's files in the incoming folder:
//   *.k91  numbered changes (rows "A" add, "E" edit, "D" delete), applied in the order of their
//          numbers, each one only when it follows the last applied number (the largest NOIZM);
//   *.k99  a zipped DBF of the whole directory that replaces it.
// Both append to Log/BnkIzm.log (Windows-1251, CRLF) and report into the reception window
// through BankUpdateView.
//
// Trust: these files carry no signature, so nothing vouches for what they say. Each update is
// worked out in memory first and has to pass two gates before it touches the directory:
//   - every row it adds or changes (every row of a full update) passes the directory's own
//     checks: a BIC of 9 digits, and a correspondent account that is empty (settlement centres,
//     closed banks) or 20 digits whose control key holds for the BIC; one bad row refuses the
//     whole update and the log names the row and why;
//   - when confirmUpdates is set (GOST keys: nothing else vouches for the file), the user is
//     asked once per update, shown the file and the number of banks added, changed and removed
//     (rows matched by VKEY, a row without a key by its BIC); no answer (no window) is a no.
// A refused, declined or failing update changes nothing: its file goes to the error-files
// folder through keepAside (the reception's, so that its line lands in Log/Priem.log). A later
// numbered change needs the refused one, so it stays in the incoming folder for a later reception.
//
// The directory never ends half changed: every change is made on the records in memory and the
// whole table is written beside BANK.DBF and renamed over it with its index tags built anew
// (xbase::TableWriter), so a failure or a crash leaves the old directory or the new one. A
// change file is applied as a whole or not at all. The full archive's Bank.dbf alone is unpacked,
// into a private temporary folder, under a bound of size and ratio checked as it is written.
//
// Backup: Bases/Bank.old is the directory as it was just before the last update applied (the
// changes of one run, or a full update), written once the new directory is in place and
// replacing the backup of the update before. An update that is not applied leaves Bank.old as it
// was and no other file behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
class TDM;
}

namespace lv::exchange {

// The glyphs and label colours of the reception window's rows.
enum class ItemGlyph { InWork, Good, Bad };
enum class ItemColor { Normal, Green, Red };

// The reception window as the updates see it. Everything has an empty default, so a caller
// shows only what it wants.
class BankUpdateView {
  public:
    virtual ~BankUpdateView() = default;
    virtual void setStatus(const std::string& /*text*/) {}
    virtual void setGauge(int /*percent*/) {}
    // A new row; returns its handle for setItem.
    virtual int addItem(const std::string& /*caption*/, ItemGlyph /*glyph*/, ItemColor /*color*/) {
        return 0;
    }
    // Changes a row: a nullopt portion stays as it was.
    virtual void setItem(int /*item*/, const std::optional<std::string>& /*caption*/,
                         const std::optional<std::string>& /*hint*/,
                         std::optional<ItemGlyph> /*glyph*/, std::optional<ItemColor> /*color*/) {}
    // A message the user has to see (shown once per run).
    virtual void warning(const std::string& /*text*/) {}
    // The hourglass while the directory is rewritten.
    virtual void busy(bool /*on*/) {}
    // Asks whether to apply an update (the question's whole text, see bankUpdateQuestion);
    // true applies it. Without a window there is nobody to ask: not applied.
    virtual bool confirm(const std::string& /*question*/) { return false; }
};

// Writes the decoded form of a received file (source) into target; throws lv::Error.
using BankFileDecoder =
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& target)>;

struct BankUpdateContext {
    const core::DirectoryLayout& layout;  // priemDir, basesDir, logDir, errorFilesDir
    // The data module's DBank: closed while the directory is rewritten, then reopened when it
    // was open.
    xbase::DbfTable& bank;
    BankFileDecoder decode;
    BankUpdateView& view;
    std::function<DateTime()> now = DateTime::now;
    // The largest Bank.dbf a full update unpacks, and how many times smaller than that its
    // packed data may be (a directory's text packs well, though not a thousandfold).
    std::uint64_t maxUnpackedSize = std::uint64_t{512} << 20;
    std::uint64_t maxUnpackRatio = 100;
    // Each update waits for the user's yes (view.confirm). Off only where the files were
    // vouched for on their way in (key tables: the external coder decodes them).
    bool confirmUpdates = true;
    // A file that is not applied, with the reason; empty: moved into errorFilesDir under a free
    // name by the update itself.
    std::function<void(const std::filesystem::path& file, const std::string& reason)> keepAside =
        {};
};

// What an update does to the directory, in banks.
struct BankUpdateCounts {
    std::int64_t added = 0;
    std::int64_t changed = 0;
    std::int64_t removed = 0;
    bool operator==(const BankUpdateCounts&) const = default;
};

// The question asked before an update is applied: `update` names it ("Обновление справочника
// банков № 0005 (файл 00420005.k91)").
std::string bankUpdateQuestion(const std::string& update, const BankUpdateCounts& counts);

// Applies every *.k91 of the incoming folder in the order of their names. A name that is not
// four characters, four digits and ".k91" is refused and kept aside. An applied file is deleted;
// a refused, declined or failing one is kept aside and ends the run, the later ones staying in
// the incoming folder.
void UpdateBankDirectoryChanges(BankUpdateContext& ctx);

// Applies the first *.k99 of the incoming folder (by name). On success the received file is
// deleted; on any failure, or when declined, the directory stays as it was and the file is kept
// aside.
void UpdateBankDirectoryFull(BankUpdateContext& ctx);

// The change number of an incremental file's name ("0001" + "0042" + ".k91" gives 42, the
// extension in any letter case); nullopt for a name of another form.
std::optional<std::int64_t> changeFileNumber(std::string_view fileName);

}  // namespace lv::exchange
