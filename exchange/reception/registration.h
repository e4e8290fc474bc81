#pragma once
// Registration of the client: the bank's requisites of the client (mailbox code, account, bank,
// FTP connection) applied to SPRMAIN and CURMAIN.
//
// A requisites file is an XML transport file of the bank (EDK90, encrypted and signed) or, in the
// key-table mode, a DBF table passed through the external coder. The key medium the bank hands
// out carries one as 1111????.k90; RegisterFromMedium enrols the medium and puts that file into
// the incoming folder as <KODB>????.k90, and ProcessRegistrationFiles applies the first such
// file found there (also when the bank later sends a change). Both keep a history in
// Log/RegHistory.log (windows-1251, CRLF), read whole, extended and written whole on each run.
//
// What the bank's file may change is checked before anything is written:
//   - in the GOST key mode only a transport file whose signature the bank's key verifies is
//     accepted; the unsigned DBF form is refused;
//   - the mailbox code must be four Latin letters or digits (it becomes a piece of file names), the
//     FTP port a number 1 to 65535, the FTP address a host name (letters, digits, '-' and '.');
//   - the bank's public key on the medium is used only when the medium's manifest Key.Sec
//     lists it with its digest;
//   - the key globals (keys, key number, key folder) change only when a registration succeeds;
//   - the FTP password never reaches the history log: its lines show "***".
// A received file whose handling failed is moved into ErrorFiles/ with its line in
// Log/Priem.log (reception_log.h), and SPRMAIN is left unchanged.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/crypto_mode.h"
#include "core/settings/directory_layout.h"
#include "exchange/interfaces/session_summary.h"
#include "exchange/packets/packet_records.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::core {
class TDM;
}

namespace lv::exchange {

inline constexpr const char* kRegHistoryLogName = "RegHistory.log";
inline constexpr const char* kRegRunSeparator = "----------------------------------------------";
// What the history log shows in place of the FTP password.
inline constexpr const char* kHiddenPassword = "***";

// Log/RegHistory.log.
class RegHistory {
  public:
    RegHistory(std::filesystem::path logDir, std::function<DateTime()> now);
    void separator() { line(kRegRunSeparator); }
    // A line beginning with "dd.mm.yyyy hh:nn:ss" and a blank.
    void stamped(std::string_view text);
    void line(std::string_view text);
    // Writes what was read and every line added so far (again after further lines).
    void write();
    bool written() const { return written_; }

  private:
    std::filesystem::path path_;
    std::function<DateTime()> now_;
    std::string text_;  // windows-1251
    bool written_ = false;
};

// The tables registration changes (their one row each).
struct RegistrationTables {
    data::Dataset& sprMain;
    data::Dataset& curMain;
};

// Writes the decoded form of a received file (external coder, decode direction); throws.
using RequisitesDecoder =
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& target)>;

struct RegistrationContext {
    const core::DirectoryLayout& layout;  // priemDir (and Priem/tmp.tmp), logDir
    RegistrationTables tables;
    RequisitesDecoder decode;
    Prompt& prompt;
    std::function<DateTime()> now = DateTime::now;
};

// The keys a requisites file is read with.
struct RequisitesKeys {
    // Gost: only a verified transport file is accepted.
    core::CryptoMode cryptoMode = core::CryptoMode::NoKeys;
    std::string cryptKeyHex;  // CCryptoP.key
    std::string bankKeyHex;   // BWriteP.key: the bank's signature is checked with it
};

// The placeholders of "no real account": the first two mark an unregistered client in SPRMAIN,
// all four are placeholders in a registration file.
bool isUnregisteredAccount(std::string_view account);
bool isPlaceholderAccount(std::string_view account);

// The checks of what a file may set (empty port and address are "not given").
bool validMailboxCode(std::string_view code);
bool validFtpPort(std::string_view port);
bool validFtpHost(std::string_view host);

// Reads a requisites file in either form into Rec. Any failure shows "Ошибка чтения файла смены
// реквизитов :", a line break and its cause, and gives false. Priem/tmp.tmp is deleted after a
// DBF form.
bool ReadRequisitesFile(RegistrationContext& ctx, const RequisitesKeys& keys,
                        const std::filesystem::path& fileName, TK90Rec& Rec);

// Adds the stamped title, the current requisites of SPRMAIN (the row it stands on) and the
// closing line "----------- завершение детализации ---------------------".
void LogRequisites(RegHistory& log, data::Dataset& sprMain, const std::string& title);

// What an applied requisites file fixes for the rest of the run.
struct AppliedRequisites {
    std::string clientCode;  // SPRMAIN.KODB after the change
    std::string caption;     // the main window's caption with the client's name
};

// Applies the first <KODB>????.k90 of the incoming folder (by name), when there is one: nullopt
// when there is none. The file is deleted once SPRMAIN and CURMAIN are written. A file that
// cannot be read or applied is moved into ErrorFiles/ with its line in Log/Priem.log and its
// error raised as ReceivedFileKeptAside after the history is written; SPRMAIN keeps its row.
// 'window' (may be null) gets a row "Обновление реквизитов".
std::optional<AppliedRequisites> ProcessRegistrationFiles(RegistrationContext& ctx,
                                                          const RequisitesKeys& keys,
                                                          SessionSummary* window = nullptr);

// ---- in the program

// The context of the workspace: SPRMAIN and CURMAIN of the data module, the external coder of
// the workspace's settings (decode direction).
RegistrationContext registrationContext(core::TDM& dm, Prompt& prompt);
// The program's keys (the key globals).
RequisitesKeys programRequisitesKeys();

// What the reception of received files calls first: applies the received requisites file of the
// workspace, if any, with the program's keys; errors are raised as by ProcessRegistrationFiles.
// The caller takes the client code and the caption from the result.
std::optional<AppliedRequisites> ProcessReceivedRequisites(core::TDM& dm, Prompt& prompt,
                                                           SessionSummary* window);

// ---- the registration dialog's run ("Продолжить")

// Ok: registered; No: not registered, the dialog closes; Stay: the dialog stays open.
enum class RegResult { Stay, Ok, No };

// The key globals a successful registration sets.
struct RegisteredKeys {
    std::string keyDir;  // the medium's folder, ending in '/'
    std::string cryptKeyHex;
    std::string bankKeyHex;
    int keyNumber = -1;
};

struct RegistrationServices {
    bool firstStart = false;
    // The program's; a medium holding GOST keys counts as Gost.
    core::CryptoMode cryptoMode = core::CryptoMode::NoKeys;
    // Sets the key globals and stores PathKluch; called only when the registration succeeds,
    // before the incoming folder is checked.
    std::function<void(const RegisteredKeys&)> commitKeys;
    // The check of the incoming folder that applies the copied file (not on a first start).
    std::function<void()> checkIncoming;
};

RegResult RegisterFromMedium(RegistrationContext& ctx, const std::string& folder,
                             const RegistrationServices& services);

}  // namespace lv::exchange
