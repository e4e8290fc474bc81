#pragma once
// The bank directory BANK.DBF kept current from the bank's files in the incoming folder:
//   *.k91  numbered changes (rows "A" add, "E" edit, "D" delete), applied in the order of their
//          numbers, each one only when it follows the last applied number (the largest NOIZM);
//   *.k99  a zipped DBF of the whole directory that replaces it.
// Both append to Log/BnkIzm.log (Windows-1251, CRLF) and report into the reception window
// through BankUpdateView.
//
// The directory never ends half changed: every change is made on the records in memory and the
// whole table is written beside BANK.DBF and renamed over it with its index tags built anew
// (xbase::TableWriter), so a failure or a crash leaves the old directory or the new one. A
// change file is applied as a whole or not at all. A full update keeps a copy of the old table
// in Bases/Bank.old while it runs and puts it back when anything fails; the archive's Bank.dbf
// alone is unpacked, into a private temporary folder, never anything into the data root.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/directory_layout.h"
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
    // Changes a row: a nullopt part stays as it was.
    virtual void setItem(int /*item*/, const std::optional<std::string>& /*caption*/,
                         const std::optional<std::string>& /*hint*/,
                         std::optional<ItemGlyph> /*glyph*/, std::optional<ItemColor> /*color*/) {}
    // A message the user has to see (shown once per run).
    virtual void warning(const std::string& /*text*/) {}
    // The hourglass while the directory is rewritten.
    virtual void busy(bool /*on*/) {}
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
    // The largest Bank.dbf a full update unpacks.
    std::uint64_t maxUnpackedSize = std::uint64_t{512} << 20;
};

// The context of a workspace: DBank of the data module, the external coder of the workspace's
// settings (decode direction).
BankUpdateContext bankUpdateContext(const core::DirectoryLayout& layout, core::TDM& dm,
                                    BankUpdateView& view);

// Applies every *.k91 of the incoming folder in the order of their names. A name that is not
// four characters, four digits and ".k91" is refused: moved to the error-files folder (left in
// place when there is none) and logged.
void UpdateBankDirectoryChanges(BankUpdateContext& ctx);

// Applies the first *.k99 of the incoming folder (by name). On success the received file is
// deleted; on any failure the old directory stays and the file is left for the next reception.
void UpdateBankDirectoryFull(BankUpdateContext& ctx);

// The change number of an incremental file's name ("0001" + "0042" + ".k91" gives 42, the
// extension in any letter case); nullopt for a name of another form.
std::optional<std::int64_t> changeFileNumber(std::string_view fileName);

}  // namespace lv::exchange
