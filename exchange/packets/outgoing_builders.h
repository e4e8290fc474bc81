#pragma once
// The builders of the outgoing files besides the payment packets: archive requests, free-form
// documents, currency-control documents, letters and salary-card lists. Each writes its files
// into the outgoing folder and appends their full names to the session's list; an item that
// fails shows its message box and is left out, and the builder goes on with the next one.
//
// Each builder takes copies of the session's transport and crypto records: changes stay inside
// the builder and carry from one item to the next, except CreateDate, cleared after each item.
// The blob of a register row is written to a private temporary file (mkstemp), never to a
// guessable name in a shared folder.

#include <string>
#include <vector>

#include "core/settings/crypto_mode.h"
#include "core/settings/directory_layout.h"
#include "exchange/keys/external_coder.h"
#include "exchange/packets/transport_file.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

struct OutgoingContext {
    const core::DirectoryLayout& layout;
    Date workDate;
    core::CryptoMode cryptoMode = core::CryptoMode::Gost;
    const CoderSettings& coder;  // key tables
    std::string clientVersion;   // the program's version, for letters
    Prompt& prompt;
    std::vector<std::string>& filesToSend;
};

inline constexpr const char* kCurrencyFileError = "Ошибка создания произвольного документа в банк";
inline constexpr const char* kFreeDocError = "Ошибка создания  документа произвольного типа в банк";
inline constexpr const char* kArchiveRequestError = "Ошибка создания запроса в банк";
inline constexpr const char* kLetterError = "Ошибка при формировании письма";
inline constexpr const char* kCardListError =
    "Ошибка при подготовке списков зачислений \"САНТ-КАРТ\"";

// The card-list archive and its sent copy in the card-list folder.
inline constexpr const char* kCardListArchive = "SCard.z#z";
inline constexpr const char* kSentCardListArchive = "ASCard.z#z";
// An empty zip archive is exactly this long.
inline constexpr std::uintmax_t kEmptyZipSize = 22;

// Mode 2 only: every QUERYDOC row with STATUS 0 as <KODB><dd>01.m11 (two unsent requests of one
// day share the name; the request list allows only one).
void SendArchiveRequests(const std::string& clientCode, TTransportRec transport,
                         const TCryptoRec& crypto, const OutgoingContext& ctx,
                         data::Dataset& queryDoc);
// Mode 2 only: every FREEDOCSTOBANK row marked "1" as <KODB><NPPFOR "%.4d">.m81.
void SendFreeDocs(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                  const OutgoingContext& ctx, data::Dataset& freeDocs);
// Mode 2 only: every CURFILES row marked "1" as <KODB><NPPFOR "%.4d">.m91.
void SendCurrencyFiles(const std::string& clientCode, TTransportRec transport,
                       const TCryptoRec& crypto, const OutgoingContext& ctx,
                       data::Dataset& curFiles);
// Modes 1 and 2: every letter the letters editor lists (Doc/<KODB>????.m07) under the same name
// (mode 1 through the coder).
void SendLetters(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                 const OutgoingContext& ctx);
// Modes 1 and 2: the card-list archive, when larger than an empty one, as <KODB><FileNo>.M70;
// FileNo of the workspace settings advances (1..9999, then 0) and is written at once. Mode 1
// codes the archive through the coder; mode 2 wraps it in a standard transport file
// (BuildTransportFile: BodyMaketType "EDK70", BodyNote "Списки на зарплату").
void SendCardLists(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                   const OutgoingContext& ctx);

// The next card-list counter after `last`: one more, 0 when that is negative or above 9999.
int nextCardListNumber(int last);

// "<KODB><number "%.4d">" + extension.
std::string numberedFileName(std::string_view clientCode, long long number,
                             std::string_view extension);

}  // namespace lv::exchange
