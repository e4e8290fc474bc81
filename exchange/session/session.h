#pragma once
// The exchange session with the bank (the main window's "Связь с банком"): start checks, the
// outgoing files of the day in Pered/, the operator's confirmation, the transfer, and the result
// step that records what went, writes the session journal, processes what arrived and shows the
// outcome in the summary window.
//
// Invariant: a payment order is never sent twice and never lost. Before the transfer the session
// writes its sending record (session_record.h), in which the transport marks each file the bank
// took before the file leaves Pered/; after it, the sending state is recorded first (rows to "2"
// with NPACH and DATOT, SPRMAIN.NPACH) and the journal is written best effort, a journal error
// never stopping the updates. A session interrupted anywhere after its record was written is
// finished from the record at the next program start (before the day change; the start leaves
// Pered/ and the card list alone while the record exists) or, failing that, at the next session
// start, before Pered/ is emptied of what earlier sessions left there: a file the bank took gets
// its updates, a file it did not take is removed and its orders stay marked in state "1" for the
// next session to send.
//
// Packet numbers: both payment packets of a session carry SPRMAIN.NPACH + 1, and the rows of a
// sent packet get the number that was written in it; SPRMAIN.NPACH then grows to that number.
// A packet that did not go may still have reached the bank: it is kept and sent again as it was,
// under its first name, on any later day, and new packets take numbers past its name (kept
// packets, see session_record.h). The number has two digits: the 100th packet of a day is
// refused before anything is sent.
//
// The session runs in the GUI thread; windows and the transport come through SessionServices,
// so that a whole session runs in tests with a recording summary and a transport that hands
// Pered/ to the bank simulator.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"
#include "core/settings/settings.h"
#include "exchange/interfaces/session_summary.h"
#include "exchange/interfaces/session_transport.h"
#include "exchange/keys/key_medium.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
class TDM;
}

namespace lv::exchange {

inline constexpr const char* kNoKeyModeText =
    "В режиме \"Без использования ключа\" данная функция недоступна !";
inline constexpr const char* kPacketErrorCaption = "Ошибка создания пакета документов";
inline constexpr const char* kPreparationCaption = "Подготовка к сеансу связи";
// The row of the list of files to send that says what mode 1 cannot send.
inline constexpr const char* kRegistersNotSentInMode1 =
    "Валютные документы, документы произвольного типа и запросы архива в режиме ключевых таблиц "
    "не отправляются";

// The tables a session reads and updates.
struct SessionTables {
    xbase::DbfTable& sprMain;
    xbase::DbfTable& dok;
    xbase::DbfTable& curDoc;
    xbase::DbfTable& curMain;
    xbase::DbfTable& queryDoc;
    data::Dataset& curFiles;
    data::Dataset& freeDocsToBank;
};

// The tables of the data module that a session uses.
SessionTables sessionTablesOf(core::TDM& dm);

struct SessionServices {
    // The key-medium check, run when [Config] ShowKeys = 1; false ends the session.
    std::function<bool()> checkKeyDiskette;
    // The summary window, made per session.
    std::function<std::unique_ptr<SessionSummary>()> createSummary;
    // The transport the settings chose (UseBink, UseFTP); null: nothing is transferred.
    std::function<std::unique_ptr<SessionTransport>(core::Transport)> createTransport;
    // Processes the received files into the same summary window (may set the exchange errors
    // through the main window). Unset: nothing is processed.
    std::function<void(SessionSummary&)> processReceived;
    // Minimises (true) and restores (false) the main window around the transfer.
    std::function<void(bool)> minimiseMain;
    std::function<DateTime()> now;      // default DateTime::now
    std::function<Date()> programDate;  // the date of the .MSN; default programFileDate
    std::string clientVersion;          // the program's version for the transport files
    // Named points of the session ("prepared": the record written, before the transfer;
    // "transferred", and those of the result step), for the interrupted-run tests.
    std::function<void(std::string_view point)> checkpoint;
};

struct SessionContext {
    const core::DirectoryLayout& layout;
    SessionTables tables;
    Prompt& prompt;
    KeyGlobals& keys;
    Date workDate;
    std::vector<std::string>& filesToSend;
    bool& exchangeErrors;
    SessionServices services;
};

// The whole session. Refusals and failures show their own messages; an unexpected error is
// raised after the working copies were removed and the main window restored.
void LinkBankMItemClick(SessionContext& ctx);

// Finishes a session that was interrupted after its transfer started (its sending record is
// still there): the updates of every file that went, with the interrupted session's working date
// and time; the removal of what did not go, whose payment packets are kept to go again. True
// when there was one. Throws lv::Error when an update cannot be made (the record then stays).
bool FinishInterruptedSession(SessionContext& ctx);

// The same at the program start, without a session (the tables of the data module, messages of
// a journal that could not be written through `prompt`), before the day change; then what the
// start-up left for the recovery (the outgoing folder, the prepared card list) is cleared as
// every start clears it. False when no session was interrupted. Throws lv::Error as above.
bool FinishInterruptedSessionAtStart(const core::DirectoryLayout& layout, SessionTables tables,
                                     Prompt& prompt);

// Removes from the outgoing folder every file an earlier session of this program left there:
// the outgoing files by their extensions, the working copies of DOK and CURDOC and unfinished
// atomic writes. Files of the mail program are left alone. Returns the names removed.
std::vector<std::string> emptyOutgoingFolder(const std::filesystem::path& peredDir);

// The name listed for a packet after the zip step: ".m01" when not zipped; otherwise the zip
// "<base>.Z01" is made on disk and listed as "<base>.z01" (the same for ".m90" / ".Z90").
std::filesystem::path zipStep(const std::filesystem::path& packet, bool zip);

}  // namespace lv::exchange
