#pragma once
// The sending record of an exchange session: what left, written before the transfer starts, so
// that a session interrupted anywhere after it (the program killed, the machine off) is finished
// by the next program start or session instead of losing its orders or sending them again.
//
// Why: the documents of a packet are marked as sent only after the transfer, and the transfer
// removes the files it delivered. A crash in between must neither leave delivered orders marked
// in state "1" (the next session would send them a second time) nor take an undelivered file for
// a sent one (its orders would be recorded as sent and never reach the bank). The record lists
// every prepared file and, for each payment packet, its number and its orders (NPPFOR, NPP, sum,
// DATFOR: what the bank sees of them), the session's working date and time, and per file whether
// the bank is known to have taken it.
//
// Delivered. A file counts as delivered only by this record:
//   - the FTP session marks a file delivered (writing the record, synced) right after the
//     server's 200 to SITE COPY_POST and before the local file is deleted; a file gone from the
//     outgoing folder without that mark was not taken by the bank (it can only have been removed
//     by something else) and goes again;
//   - the modem mail program's contract is to remove what it delivered and nothing else; for it
//     (goneMeansDelivered) a listed file gone from the outgoing folder is delivered.
// One window no client can close: the server took the file and answered 200, and the process
// died before that answer was read. A payment packet then goes again exactly as it was first
// sent, under its first name (the kept packets below), so that the bank receives a packet of the
// same name and bytes and can recognise the repeat.
//
// Verdicts: the result step first writes its verdict for every file into the record, and only
// then deletes the files that did not go, so a file deleted as not sent is never taken for a
// sent one. The updates are idempotent (a row is changed only while it is still in state "1";
// SPRMAIN.NPACH only grows to the packet's number; a packet's journal lines go in once), so
// finishing twice changes nothing more.
//
// The record is written whole and renamed into place (fsync), and removed when every update is
// made. Its file name lives in core (DirectoryLayout::sessionRecord) because the start-up must
// leave the outgoing folder alone while it exists.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::exchange {

using core::kSessionRecordFile;

// One order of a payment packet, as its row is found again.
struct SentOrder {
    std::int64_t nppfor = 0;
    std::int64_t npp = 0;
    Money sum;
    Date datfor;
    bool operator==(const SentOrder&) const = default;
};

struct SentFile {
    std::string name;               // full name as listed
    int packetNumber = 0;           // payment packets only
    std::vector<SentOrder> orders;  // payment packets only
    // The result step's verdict; nullopt until it decided.
    std::optional<bool> sent;
    // The bank took the file (the FTP server's 200 to SITE COPY_POST), recorded before anything
    // else happened to it.
    bool delivered = false;
    // The working date the packet was built on, when it is not the session's (a kept packet
    // sent again on a later day): its rows get this date, its journal lines name it.
    Date workDate;
    bool operator==(const SentFile&) const = default;
};

struct SessionRecord {
    std::vector<SentFile> files;
    // The working date of the session: the date its sent rows get, whenever they are recorded.
    Date workDate;
    // When the transfer started; from the verdicts on, when it returned: the journal's session
    // time, the same whether the updates are made by the session or after a crash.
    DateTime sessionTime;
    // The transport removes from the outgoing folder exactly what it delivered (the modem mail
    // program); otherwise only `delivered` counts.
    bool goneMeansDelivered = false;
    bool operator==(const SessionRecord&) const = default;
};

std::string encodeSessionRecord(const SessionRecord& record);
// Throws lv::Error for a record that cannot be read. A record of the first layout (written by
// an older build, whose transports all removed what they delivered) reads with
// goneMeansDelivered set and no date.
SessionRecord decodeSessionRecord(std::string_view text);

// Writes the record atomically (synced); throws lv::Error on failure.
void writeSessionRecord(const std::filesystem::path& file, const SessionRecord& record);
// nullopt when there is no record. Throws lv::Error for a damaged one.
std::optional<SessionRecord> readSessionRecord(const std::filesystem::path& file);
void removeSessionRecord(const std::filesystem::path& file);

// Marks the listed file of that name (letter case ignored, folder ignored) delivered and writes
// the record durably. A name the record does not list, or no record, changes nothing. Throws
// lv::Error when the record cannot be read or written.
void markDelivered(const std::filesystem::path& file, const std::string& name);

// Whether the file of the record went to the bank, as far as the record and the outgoing folder
// tell: the result step's verdict when it gave one, else the delivery mark, else (only for a
// transport that removes what it delivered) the file being gone.
bool wentToBank(const SessionRecord& record, const SentFile& file);

// Packets of unknown delivery. A payment packet that a session handed to the transport and that
// the bank is not known to have taken may have reached the bank all the same (its answer lost:
// the window above). It is never built again: its file is kept as it was first sent, and every
// later session sends those same bytes under the same name (<KODB><dd><NN> of its own working
// date and number), whatever the working date has become, until a session records it
// delivered. So the bank can only ever receive one packet of that name, with one content, and
// recognises a repeat. Its orders stay out of the new packets; orders marked since go into a
// packet of their own, whose number differs from every kept packet's name.
//
// The kept files lie in the folder SessionKept/ of the data root, listed in SessionPacket.pin
// (the record's own layout: a "file" line per packet with its orders, and its working date).
// A session that sends them lists them in its sending record like the packets it built; once
// that record is written the kept list is dropped, and the record's verdicts keep them again
// when they do not go. Both are written atomically; the list is written after the file it names
// and removed before the files.
inline constexpr const char* kKeptPacketsFolder = "SessionKept";
using core::kPinnedPacketsFile;

// The kind of a payment packet's listed name: ".M01" (also for ".z01") or ".M90" (".z90");
// empty for any other file.
std::string packetKind(std::string_view fileName);

// The kept packets, each with its working date and its name as listed (a plain name). A list
// that cannot be read is empty (its packets are then built anew: the operator is told by the
// caller). Throws nothing.
std::vector<SentFile> readKeptPackets(const std::filesystem::path& dataRoot);
// Keeps the listed file of a packet that did not go (a copy of its bytes, under its name on
// disk), with its orders and working date. A packet of that name and date kept already is kept
// once. False when the listed file is no longer there (nothing kept). Throws lv::Error when the
// copy or the list cannot be written.
bool keepPacket(const std::filesystem::path& dataRoot, const SentFile& packet, Date workDate);
// The kept copy of a packet (found whatever the letter case), or nullopt.
std::optional<std::filesystem::path> keptPacketFile(const std::filesystem::path& dataRoot,
                                                    const SentFile& packet);
// Drops the list, then the kept files.
void dropKeptPackets(const std::filesystem::path& dataRoot);

}  // namespace lv::exchange
