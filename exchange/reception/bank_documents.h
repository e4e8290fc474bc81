#pragma once
// The received files that carry documents rather than answers:
//   01  ruble payment documents that concern the client's account, stored in BANKDOK and, when
//       the accounting program's table is configured, in ImportIn;
//   83  free-form documents from the bank (register FREEDOCSFROMBANK), which can also act on the
//       installation: "PLUGIN" delivers a document-type plug-in, "SPRAV" a table file, any other
//       type is offered to be saved to disk;
//   93  currency-control documents from the bank (register CURFROMBANK).
//
// A ruble document already stored (equal NPPFOR, NPP, DATFOR, DATOT and SUMDOK) is not stored
// again, whichever row of BANKDOK holds it, so a file received twice adds nothing. A file's
// documents are stored as a whole: the tables' files are copied aside and put back when a write
// fails halfway. A document of a transport file becomes a BANKDOK row through the payment order
// value (rubdocs/orders/payment_order.h), which cuts the names, bank names and purpose into the
// row's pieces; a decoded table of the key-table mode goes over field by field of equal name.
//
// What the bank sends never chooses a path: a "PLUGIN" or "SPRAV" file name must be a plain file
// name (no folder portion), a "SPRAV" document may replace only the directories of the allow-list
// (kReplaceableTables), and a plug-in is never put where the program loads plug-ins until the
// user has agreed to install it; declined, it stays stored in the register only.
//
// Only the body of a transport file is signed by the bank; its header (the kind of the body, the
// file name, the note, the document number) is not. So the header never decides alone:
//   01      the body must be a packet of the bank's ruble documents (root PacketED, packet type
//           01, EDK01 documents only), and BodyMaketType, when given, must say EDK01;
//   PLUGIN  the body must be a Linux shared object (ELF, ET_DYN, of this machine's word size and
//           byte order) and the name a plain ".so" name;
//   SPRAV   the body must open as the table it replaces, with exactly that table's fields
//           (names, types, widths, decimals, in order) and every record readable; it replaces
//           the table in one rename, the old one held exclusively meanwhile, and the index
//           beside it is built again from the new records.
// A free-form document that fails these checks is refused before it is stored: the register
// and Bases/ stay as they were, and the reception keeps the file in ErrorFiles/.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/directory_layout.h"
#include "exchange/keys/document_protection.h"
#include "platform/base/prompt.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

// The tables a "SPRAV" document may replace in Bases/ (letter case ignored).
inline constexpr std::string_view kReplaceableTables[] = {
    "OTKAZ.DBF", "SPRKLASS.DBF", "SPROSNOV.DBF", "SPRTIP.DBF", "SPRSTAT.DBF", "NAZNPLT.DBF",
};
bool isReplaceableTable(std::string_view fileName);

struct BankDocumentTables {
    xbase::DbfTable& bankDok;
    xbase::DbfTable& sprMain;  // the client's own account and BIC for the ImportIn sign
    // The accounting program's table; an empty path means it is not configured.
    xbase::DbfTable& importIn;
};

// Kind 01: 'file' is the received transport file (XML) or, in mode 1, the decoded DBF table.
// False with ErrText on failure; then nothing has changed.
bool ProcessBankDocuments(BankDocumentTables& tables, const TCryptoRec& keys,
                          const std::filesystem::path& file, std::string& ErrText);

// What acting on a free-form document needs from around it.
struct FreeDocServices {
    FreeDocServices(const core::DirectoryLayout& layout_, Prompt& prompt_)
        : layout(layout_), prompt(prompt_) {}
    const core::DirectoryLayout& layout;  // pluginsDir, basesDir
    Prompt& prompt;
    // The save dialog: the file name offered and the title; the chosen path, or nullopt when the
    // user cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& fileName,
                                                       const std::string& title)>
        saveFileDialog;
    std::function<Date()> today = Date::today;
};

// Kind 83: stores the document in FREEDOCSFROMBANK (a row with the same NPPFOR is replaced),
// then acts on it (ProcessFreeDocFromBank); its message is shown when it succeeds.
bool ReceiveFreeDocs(data::Register& freeDocsFromBank, const TCryptoRec& keys,
                     const std::filesystem::path& file, FreeDocServices& services,
                     std::string& Msg);
// Kind 93: stores the document in CURFROMBANK; a row with the same NPPFOR already there is kept
// and the file is not taken (false, with a message saying so, so that the file is kept aside).
bool ReceiveCurrencyDocs(data::Register& curFromBank, const TCryptoRec& keys,
                         const std::filesystem::path& file, const std::function<Date()>& today,
                         std::string& Msg);

// Acts on the free-form document NPPFOR of the register (opened and closed for the call when
// closed; when open, its current row is used). Sets SOOB1: "2" plug-in installed or table
// replaced, "3" saved to disk, "4" saving declined.
bool ProcessFreeDocFromBank(data::Register& freeDocsFromBank, std::int64_t NPPFOR,
                            FreeDocServices& services, std::string& Msg);

}  // namespace lv::exchange
