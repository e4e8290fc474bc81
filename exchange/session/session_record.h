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
// died before that answer was read. The file then goes again; the recovery keeps its packet's
// number for the rebuild on the same working day (the pinned numbers below), so that the bank
// receives a packet of the same name and number and can recognise the repeat.
//
// Verdicts: the result step first writes its verdict for every file into the record, and only
// then deletes the files that did not go, so a file deleted as not sent is never taken for a
// sent one. The updates are idempotent (a row is changed only while it is still in state "1";
// SPRMAIN.NPACH only grows to the packet's number), so finishing twice changes nothing more.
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
    bool operator==(const SentFile&) const = default;
};

struct SessionRecord {
    std::vector<SentFile> files;
    // The working date of the session: the date its sent rows get, whenever they are recorded.
    Date workDate;
    // When the transfer started (the journal's session time for a recovered session).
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

// Pinned packet numbers. A payment packet that an interrupted session prepared and the bank is
// not known to have taken is built again by the next session; on the same working day it gets
// the number (and so the name <KODB><dd><NN>.m01 / .m90) it had, not SPRMAIN.NPACH + 1, so that
// a repeat of a packet the bank did take in the lost-answer window carries a name the bank has
// seen. One line per kind: "<.M01 | .M90> <working date yyyymmdd> <number>". The pins are
// removed when the next session has written its own record (which lists the rebuilt packets);
// a pin of another working day is ignored.
inline constexpr const char* kPinnedPacketsFile = "SessionPacket.pin";

// The kind of a payment packet's listed name: ".M01" (also for ".z01") or ".M90" (".z90");
// empty for any other file.
std::string packetKind(std::string_view fileName);
// The pinned number of a kind for that working day.
std::optional<int> pinnedPacketNumber(const std::filesystem::path& file, std::string_view kind,
                                      Date workDate);
// Pins the number of a kind (replacing an earlier pin of that kind); durable. Throws lv::Error.
void pinPacketNumber(const std::filesystem::path& file, std::string_view kind, Date workDate,
                     int number);

}  // namespace lv::exchange
