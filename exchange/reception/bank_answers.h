#pragma once
// The bank's answers to the packets it received: a confirmation (kind 03) sets the packet's sent
// documents to "3" (executed), a refusal (kind 04) sets the refused ones to "4" with the refusal
// code and the packet's other sent documents to "3". The documents are ruble orders (DOK),
// currency orders (CURDOC), currency-control documents (CURFILES) and free-form documents
// (FREEDOCSTOBANK), chosen by the document type the answer names (answerTarget: the register
// that sent a document of that type; an answer to a type no register sent is refused, and in a
// register only the rows of the answered type are the answer's). For DOK the
// verdict is written back into the accounting program's ImportOut when that table is configured
// (created when missing, and only by an answer that changes a document).
//
// How an answer finds its documents:
//   - a packet is named by its sending date (DATOT) and number (NPACH), for confirmations and
//     for the rest of a refused packet alike; the document date would also catch another
//     packet of the same number sent on another day;
//   - a refused document by its day number NPPFOR within that packet, and for orders (DOK,
//     CURDOC) also by its document date and amount; the registers' documents went to the bank
//     under their day number only, so that is all an answer can name of them;
//   - only documents in state "2" (sent) change. So an answer applied a second time changes
//     nothing, and an answer never takes back a verdict given before.
//
// An answer must agree with what was sent, or it changes nothing (false, "Ответ банка не
// соответствует отправленному пакету: ..."). The table is chosen by AnswerToMaket of the
// header, which the bank's signature does not cover, so the signed body is held against the
// table: a confirmation's packet must be there, with the total of its orders equal to EDSum;
// every document a refusal lists must be found in its packet there, and EDQuantity must count
// them. Rows already answered count as the packet's, so that the same answer comes out the same.
// The body must be of the answer's kind (an EDK03 confirmation, a PacketED of EDK04 refusals),
// and BodyMaketType, when the header gives it, must name that kind.
//
// Each answer is applied as a whole: every document is found first (nothing is written when the
// answer or a lookup fails), then the tables are changed with their files copied aside, and put
// back when a write fails halfway.
//
// Mode 1 (key tables) answers are DBF tables decoded by the external coder: a refusal table ends
// with a row whose NPPFOR is 44444 (a table without it changes nothing), and every row before it
// must name a document of DOK, as above; a confirmation's first row has NPPFOR 99999 and names
// the packet in INFO1.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exchange/keys/document_protection.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {

struct AnswerTables {
    xbase::DbfTable& dok;
    xbase::DbfTable& curDoc;
    xbase::DbfTable& otkaz;
    data::Register& curFiles;
    data::Register& freeDocsToBank;
    // The accounting program's table; an empty path means it is not configured.
    xbase::DbfTable& importOut;
    // The tags of the loaded document-type plug-ins (their free-form documents go out under
    // them), asked only for an answer whose type no register row carries. Unset: none.
    std::function<std::vector<std::string>()> pluginTags = {};
};

// 'file' is the received transport file (XML) or, in mode 1, the decoded answer table. 'keys'
// are the client's receiving keys (the bank's public key checks the signature). False with
// ErrText on failure; then nothing has changed.
bool ProcessConfirmation(AnswerTables& tables, const TCryptoRec& keys,
                         const std::filesystem::path& file, std::string& ErrText);
bool ProcessRefusal(AnswerTables& tables, const TCryptoRec& keys, const std::filesystem::path& file,
                    std::string& ErrText);

}  // namespace lv::exchange
